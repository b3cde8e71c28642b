// The simulated drive C: on the host: only YEARKEEP.DAT in the folder, never through a link,
// never anything but a regular file, and no host descriptor outliving its run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/files.h"
#include "tests/state/state_run.h"
#include "tests/support/sim_command.h"

using state_testing::configOn;
using state_testing::kFirstExample;
using state_testing::kFirstExampleLine;
using state_testing::runStateStep;
using testing_support::bytesOf;
using testing_support::runSimCommand;
using testing_support::TempDrive;
namespace fs = std::filesystem;

namespace {

// Read in binary, so CR LF pairs reach the comparison as they are on the disk. The stream follows
// links, and a path that cannot be opened gives an empty string rather than a failure.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The walk through /proc/self/fd holds a descriptor of its own, which is listed and counted too.
// The number is therefore one too high at each call, and only the difference between two calls
// means something.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// One way to occupy the state file's name. `make` gets the path to occupy and a second folder,
// outside the drive, where a link's target can lie.
struct OddEntry {
    const char* name;
    std::function<bool(const fs::path& stateFile, const fs::path& outside)> make;
};

// Each makes YEARKEEP.DAT something other than a regular file; false when the host does not
// allow it.
const OddEntry kOddEntries[] = {
    {"link to a file",
     [](const fs::path& stateFile, const fs::path& outside) {
         // The target holds a well-formed line, so a load that followed the link would succeed and
         // the error expected by the test would be missing. The temporary stream is closed at the
         // end of this statement, so the bytes are on the disk before the link is made.
         std::ofstream(outside / "target", std::ios::binary) << kFirstExampleLine;
         fs::create_symlink(outside / "target", stateFile);
         return true;
     }},
    {"dangling link",
     [](const fs::path& stateFile, const fs::path& outside) {
         fs::create_symlink(outside / "target", stateFile);
         return true;
     }},
    {"link to a device",
     [](const fs::path& stateFile, const fs::path&) {
         // The null device takes every write and reads as empty. Following this link would thus
         // look like a good save, and like a load from an empty file, which is no error either.
         fs::create_symlink("/dev/null", stateFile);
         return true;
     }},
    {"directory",
     [](const fs::path& stateFile, const fs::path&) {
         fs::create_directory(stateFile);
         return true;
     }},
    {"FIFO", [](const fs::path& stateFile,
                const fs::path&) { return ::mkfifo(stateFile.c_str(), 0644) == 0; }},
    {"character device",
     [](const fs::path& stateFile, const fs::path&) {
         return ::mknod(stateFile.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
     }},
};

}  // namespace

// Saving and loading are tried on each odd entry, and both must end with the same error. The FIFO
// row also depends on how the drive opens the file: a blocking open for reading waits for a
// writer, so the test would hang there rather than fail.
TEST(SimulatedDriveC, AnythingButARegularFileFailsToOpen) {
    for (const OddEntry& odd : kOddEntries) {
        SCOPED_TRACE(odd.name);
        // Both folders belong to one pass of the loop, since create_symlink throws when the name
        // is already taken.
        TempDrive drive;
        TempDrive outside;
        const fs::path stateFile = drive.path() / "YEARKEEP.DAT";
        if (!odd.make(stateFile, outside.path())) {
            continue;  // e.g. devices need privileges
        }
        // symlink_status looks at the link itself. status would follow it and give the target's
        // type, or "not found" for the dangling link, and a replaced link could go unnoticed.
        const auto entryBefore = fs::symlink_status(stateFile).type();

        const auto saved = runStateStep(configOn(drive), [] { saveState(kFirstExample); });
        EXPECT_EQ(saved.error, kErrorTooManyFiles);
        EXPECT_EQ(saved.reported, "Too many files");

        // The load needs a step of its own because the error of the save has ended the first one.
        // Either of the two calls may raise the error; the record is not looked at.
        const auto loaded = runStateStep(configOn(drive), [] {
            openStateForReading();
            StateRecord record{};
            loadOpenedState(record);
        });
        EXPECT_EQ(loaded.error, kErrorTooManyFiles);

        EXPECT_EQ(fs::symlink_status(stateFile).type(), entryBefore);
        EXPECT_TRUE(sim::machine().openFiles.empty());
        // Nothing was written through a link, nor created at its target.
        const fs::path target = outside.path() / "target";
        if (fs::exists(fs::symlink_status(target))) {
            EXPECT_EQ(contentsOf(target), kFirstExampleLine);
        }
        // The expected count follows from whether the target exists, so a file under any other
        // name in the outside folder makes the two sides differ.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator{}),
                  fs::exists(fs::symlink_status(target)) ? 1 : 0);
    }
}

TEST(SimulatedDriveC, KnowsOnlyTheStateFileOnDriveC) {
    TempDrive drive;
    drive.writeStateFile(kFirstExampleLine);
    sim::resetMachine(configOn(drive));

    // Starts as true so that the false below has to come from driveCheck. A path on another drive
    // is an answer, "not there", and not a failure.
    bool exists = true;
    EXPECT_EQ(driveCheck("D:\\YEARKEEP.DAT", exists), FileFailure::none);
    EXPECT_FALSE(exists);
    EXPECT_EQ(driveCheck("c:\\yearkeep.dat", exists), FileFailure::none);
    EXPECT_TRUE(exists);

    // Near misses of the one accepted path: another name, another drive, a subfolder, no backslash
    // after the colon, a further component, and an extension one letter short. The last two show
    // that matching only the beginning of the path is not enough.
    const char* const otherPaths[] = {"C:\\OTHER.DAT",         "D:\\YEARKEEP.DAT",
                                      "C:\\SUB\\YEARKEEP.DAT", "C:YEARKEEP.DAT",
                                      "C:\\YEARKEEP.DAT\\X",   "C:\\YEARKEEP.DA"};
    for (const char* path : otherPaths) {
        EXPECT_EQ(fileOpen(path, FileAccess::readOnly).failure, FileFailure::pathNotFound) << path;
        EXPECT_EQ(fileCreate(path).failure, FileFailure::pathNotFound) << path;
    }
    // DOS matches names without regard to case.
    const FileResult opened = fileOpen("c:\\YearKeep.dat", FileAccess::readOnly);
    ASSERT_EQ(opened.failure, FileFailure::none);
    uint8_t buffer[64];
    const FileResult read = fileRead(static_cast<FileHandle>(opened.value), buffer, 64);
    // The buffer has no terminating NUL, so the string's length is taken from the count that the
    // read returned.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read.value), kFirstExampleLine);
    EXPECT_EQ(fileClose(static_cast<FileHandle>(opened.value)), FileFailure::none);
    EXPECT_EQ(fileClose(static_cast<FileHandle>(opened.value)), FileFailure::other)
        << "a released handle is gone";

    // Still one entry: the refused creates left no file behind, and opening under a different case
    // did not add a second name on a host whose file names are case-sensitive.
    EXPECT_EQ(std::distance(fs::directory_iterator(drive.path()), fs::directory_iterator{}), 1);
}

TEST(SimulatedDriveC, LeavesNoHostDescriptorOpen) {
    const std::size_t before = openDescriptorCount();
    {
        TempDrive drive;
        // Only the first element spells out its type; the braced ones after it take that type. The
        // empty set comes first, so a run without faults precedes the runs with one fault each.
        for (const auto& faults : {std::set<sim::FaultKind>{},
                                   {sim::FaultKind::closeFails},
                                   {sim::FaultKind::diskFull},
                                   {sim::FaultKind::notReady},
                                   {sim::FaultKind::readFails},
                                   {sim::FaultKind::seekFails}}) {
            sim::SimConfig config = configOn(drive);
            config.faults = faults;
            // An error ends the step at the call that raised it, so later calls may be skipped.
            // The outcome is ignored because only the descriptors matter here.
            runStateStep(config, [] {
                saveState(kFirstExample);
                openStateForReading();
                StateRecord record{};
                loadOpenedState(record);
            });
        }
        // A handle that the program never closes is given back at the next reset.
        sim::resetMachine(configOn(drive));
        ASSERT_EQ(fileOpen("C:\\YEARKEEP.DAT", FileAccess::readOnly).failure, FileFailure::none);
        // The extra descriptor proves that an open simulated handle holds a real one on the host.
        // Without this check, the equal counts at the end would say nothing about what the reset
        // gives back.
        EXPECT_EQ(openDescriptorCount(), before + 1);
        sim::resetMachine(configOn(drive));
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

// A PC whose clock has lost its year stamps its files with that year: drive C: and its state file
// with host times past January 2038 are a folder and a regular file all the same, on a 32-bit
// host too (whose C++ library examines files with a 32-bit time_t).
TEST(SimulatedDriveC, TakesAFolderAndAStateFileWithTimesPast2038) {
    TempDrive drive;
    drive.writeStateFile(kFirstExampleLine);
    const timespec in2094[2] = {{3914382612, 0}, {3914382612, 0}};  // 2094-01-15 08:30:12 UTC
    for (const fs::path& path : {drive.path() / "YEARKEEP.DAT", drive.path()}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), in2094, 0), 0) << path;
    }
    // The record is read; its replacement is refused, so that the report shows it as it stood.
    const testing_support::SimCommandResult run =
        runSimCommand({"--rtc", "2094-01-15", "--drive-c", drive.path().string(), "--fault",
                       "write-protected", "--max-polls", "1", "--", "/Q"});
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(run.output.find("file missing"), std::string::npos) << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.errorOutput;
    EXPECT_EQ(bytesOf(run.report["stateFile"]), kFirstExampleLine);
}
