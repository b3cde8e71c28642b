// Whatever stands where the command expects a file, its state folder or its clock, the run ends
// at once with a line that names the path and what stands there, and writes nothing: a named
// pipe must never hold up a boot. Each run gets one second (the harness kills it after that).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

enum class Kind { pipe, socket, folder, device, linkToNothing };

// Where the thing stands, and how the run is pointed at it.
enum class Place { settings, adjtime, record, stateFolder, clockDevice };

bool makeSocket(const std::string& path) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (descriptor < 0 || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound =
        bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(descriptor);
    return bound;
}

// Makes the thing at `path`; false when this machine does not let the test make it. A device
// is /dev/zero: a link to it where the command follows links, else a node of its own (as root).
bool make(Kind kind, const std::string& path, bool followsLinks) {
    switch (kind) {
        case Kind::pipe:
            return mkfifo(path.c_str(), 0644) == 0;
        case Kind::socket:
            return makeSocket(path);
        case Kind::folder:
            return mkdir(path.c_str(), 0755) == 0;
        case Kind::device:
            return followsLinks ? symlink("/dev/zero", path.c_str()) == 0
                                : mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
        case Kind::linkToNothing:
            return symlink((path + ".gone").c_str(), path.c_str()) == 0;
    }
    return false;
}

struct Case {
    Place place;
    Kind kind;
    int status;
    // What the run says, after the path it names ("PATH" stands for it in these texts).
    std::string says;
};

std::string withPath(std::string text, const std::string& path) {
    const size_t at = text.find("PATH");
    return at == std::string::npos ? text : text.replace(at, 4, path);
}

class NothingBlocks : public StateFolderTest {
  protected:
    // A repair would be due: the clock at 2094 and a record of 2020.
    RunOutcome runWith(Place place, const std::string& path) {
        YearkeepRun given;
        given.arguments = {"--state-dir", place == Place::stateFolder ? path : stateDir(), "/Q"};
        given.clocks.rtcTime = "2094-01-15 08:30:12";
        given.clocks.now = kJanuary2094;
        given.timeoutSeconds = 1;
        if (place == Place::settings) {
            given.arguments.insert(given.arguments.end(), {"--settings", path});
        }
        if (place == Place::adjtime) {
            given.environment = {"YK_FAKE_ADJTIME=" + path};
        }
        if (place == Place::clockDevice) {
            given.giveDevice = false;
            given.arguments.insert(given.arguments.end(), {"--rtc-device", path});
        }
        return runYearkeep(folder.path(), given);
    }
};

TEST_F(NothingBlocks, EndsAtOnceNamingWhatStandsWhereTheCommandReads) {
    constexpr const char* kNotPlain = "the settings file PATH: it is ";
    constexpr const char* kAdjtime = "cannot read /etc/adjtime (the clock's time scale): it is ";
    constexpr const char* kClock = "cannot open the clock device PATH: it is ";
    // The missing-record line names the record first; a long path puts the rest on a line of
    // its own, as the console never splits a piece of a line.
    constexpr const char* kRecord = "not read, year not repaired.\r\n  It is ";
    constexpr const char* kFolder = "no record, year not repaired.\r\n  The state folder PATH ";
    const std::string link = "a symbolic link to nothing: what it names does not exist";
    const Case cases[] = {
        {Place::settings, Kind::pipe, 255,
         std::string(kNotPlain) + "a named pipe, not a plain file"},
        {Place::settings, Kind::socket, 255, std::string(kNotPlain) + "a socket, not a plain file"},
        {Place::settings, Kind::folder, 255, std::string(kNotPlain) + "a folder, not a plain file"},
        {Place::settings, Kind::device, 255,
         std::string(kNotPlain) + "a character device, not a plain file"},
        {Place::settings, Kind::linkToNothing, 255, kNotPlain + link},
        {Place::adjtime, Kind::pipe, 255, std::string(kAdjtime) + "a named pipe, not a plain file"},
        {Place::adjtime, Kind::socket, 255, std::string(kAdjtime) + "a socket, not a plain file"},
        {Place::adjtime, Kind::folder, 255, std::string(kAdjtime) + "a folder, not a plain file"},
        {Place::adjtime, Kind::device, 255,
         std::string(kAdjtime) + "a character device, not a plain file"},
        {Place::adjtime, Kind::linkToNothing, 255, kAdjtime + link},
        {Place::record, Kind::pipe, 1,
         std::string(kRecord) + "a named pipe, not a plain file, and is never opened."},
        {Place::record, Kind::socket, 1, std::string(kRecord) + "a socket, not a plain file."},
        {Place::record, Kind::folder, 1, std::string(kRecord) + "a folder, not a file."},
        {Place::record, Kind::device, 1,
         std::string(kRecord) + "a device, not a plain file, and is never opened."},
        {Place::record, Kind::linkToNothing, 1,
         std::string(kRecord) + "a symbolic link, which is never followed."},
        {Place::stateFolder, Kind::pipe, 1, std::string(kFolder) + "is not a folder."},
        {Place::stateFolder, Kind::socket, 1, std::string(kFolder) + "is not a folder."},
        {Place::stateFolder, Kind::device, 1, std::string(kFolder) + "is not a folder."},
        {Place::stateFolder, Kind::linkToNothing, 1, std::string(kFolder) + "does not exist."},
        {Place::clockDevice, Kind::pipe, 255,
         std::string(kClock) + "a named pipe, not a character device"},
        {Place::clockDevice, Kind::socket, 255,
         std::string(kClock) + "a socket, not a character device"},
        {Place::clockDevice, Kind::folder, 255,
         std::string(kClock) + "a folder, not a character device"},
        {Place::clockDevice, Kind::device, 255,
         "PATH is not a real-time clock device: it does not answer the clock's requests"},
        {Place::clockDevice, Kind::linkToNothing, 255, kClock + link},
    };
    int number = 0;
    std::vector<std::string> notMade;
    for (const Case& c : cases) {
        const std::string what = "case " + std::to_string(++number) + ": " + c.says;
        const bool record = c.place == Place::record;
        const std::string path = record ? statePath() : folder / ("thing" + std::to_string(number));
        std::remove(statePath().c_str());
        if (!record) {
            writeFileBytes(statePath(), kRecord2020);
        }
        if (!make(c.kind, path, !record)) {
            notMade.push_back(what);
            continue;
        }
        struct stat before {};
        lstat(path.c_str(), &before);

        const RunOutcome outcome = runWith(c.place, path);
        EXPECT_EQ(outcome.status, c.status) << what << "\n" << outcome.output << outcome.errors;
        EXPECT_TRUE(contains(outcome.output + outcome.errors, withPath(c.says, path)))
            << what << "\n"
            << outcome.output << outcome.errors;
        // Nothing written: no clock set, the record and the thing as they were.
        EXPECT_EQ(outcome.clockLog, "") << what;
        struct stat after {};
        EXPECT_EQ(lstat(path.c_str(), &after), 0) << what;
        EXPECT_EQ(after.st_mode, before.st_mode) << what;
        if (!record) {
            EXPECT_EQ(readFileBytes(statePath()), kRecord2020) << what;
        }
    }
    if (!notMade.empty()) {
        GTEST_SKIP() << "this machine does not let the test make (a device node needs root): "
                     << ::testing::PrintToString(notMade);
    }
}

}  // namespace
}  // namespace posix_testing
