// Every file-service fault of the simulated DOS, met by yearkeep-sim on the valid path and on the
// repair path, with C:\YEARKEEP.DAT absent, holding a record, or (on the repair path, where the
// length query and the missing-file path's close come into play) empty. Each row states what the
// run must leave behind: the exit status, the error report on standard output, the state file's
// bytes, the clock bytes, the DOS date and the last status line on the screen.
//
// The valid run reads 2005-06-15 08:30:12 with DOS at 06-15-2005. The repair run reads
// 2094-01-15 08:30:12 with DOS at 01-15-2094; the record of December 2000 makes the inferred
// year 2001, since January lies more than three months before December. Both runs are quiet,
// on the console, with ESC typed: it ends the missing-file wait or answers the key prompt that
// follows an error report.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/sim_command.h"
#include "tests/support/temp_drive.h"

using nlohmann::json;
using testing_support::bytesOf;
using testing_support::runSimCommand;
using testing_support::TempDrive;

namespace {

enum class Path { valid, repair };
enum class Start { absent, record, empty };
// The last line on the screen that begins with the program's label.
enum class Shows { title, okLine, dosLine, missingFile };

using RtcBytes = std::array<int, 7>;

constexpr RtcBytes kValidRtc = {0x20, 0x05, 0x06, 0x15, 0x08, 0x30, 0x12};
constexpr RtcBytes kDamagedRtc = {0x20, 0x94, 0x01, 0x15, 0x08, 0x30, 0x12};
constexpr RtcBytes kRepairedRtc = {0x20, 0x01, 0x01, 0x15, 0x08, 0x30, 0x12};

constexpr char kRecord[] = " 2000 , 12 , 28 , 19 , 5 , 0 \r\n";
constexpr char kValidLine[] = " 2005 , 6 , 15 , 8 , 30 , 12 \r\n";
constexpr char kRepairedLine[] = " 2001 , 1 , 15 , 8 , 30 , 12 \r\n";
// A full disk takes 15 of the line's 31 bytes.
constexpr char kValidLineHalf[] = " 2005 , 6 , 15 ";
constexpr char kRepairedLineHalf[] = " 2001 , 1 , 15 ";
constexpr char kEmpty[] = "";
constexpr const char* kNoFile = nullptr;

constexpr char kValidDos[] = "06-15-2005";
constexpr char kDamagedDos[] = "01-15-2094";
constexpr char kRepairedDos[] = "01-15-2001";

constexpr const char* kNoError = nullptr;

struct Row {
    const char* fault;  // nullptr: none
    Path path;
    Start start;
    int exitStatus;
    const char* error;      // the message of the report, kNoError when none is written
    const char* fileAfter;  // the state file's bytes, kNoFile when it does not exist
    RtcBytes rtcAfter;
    const char* dosAfter;
    Shows shows;
    const char* dosVersion = nullptr;  // nullptr: the simulator's default, 6.22
};

constexpr Path V = Path::valid;
constexpr Path R = Path::repair;
constexpr Start kAbsent = Start::absent;
constexpr Start kHeld = Start::record;
constexpr Start kZero = Start::empty;

// The repair run that finds no file, an empty one, or one it may not open, ends on the
// missing-file instructions and the ESC wait, which write nothing.
constexpr Row missingFile(const char* fault, Start start, const char* fileAfter) {
    return Row{
        fault, R, start, 0, kNoError, fileAfter, kDamagedRtc, kDamagedDos, Shows::missingFile};
}
// Without a file the repair run never gets past the open for reading, whatever the fault: any
// failure of that open counts as a missing file.
constexpr Row missingWithoutAFile(const char* fault) {
    return missingFile(fault, kAbsent, kNoFile);
}

const Row kRows[] = {
    // No fault: the valid run creates or replaces the line; the repair writes the clock, the
    // line and the DOS date; an empty file counts as a missing one.
    {nullptr, V, kAbsent, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    {nullptr, V, kHeld, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    missingWithoutAFile(nullptr),
    {nullptr, R, kHeld, 0, kNoError, kRepairedLine, kRepairedRtc, kRepairedDos, Shows::dosLine},
    missingFile(nullptr, kZero, kEmpty),

    // read-only: only opens for writing are denied, without a sharing or lock violation. A new
    // file has normal attributes, so a run that creates it is not affected. The repair reads
    // the record, repairs the clock and then fails to save: the clock stays repaired, the file
    // keeps its old line and the DOS date is not reached.
    {"read-only", V, kAbsent, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    {"read-only", V, kHeld, 255, "Path/File access error", kRecord, kValidRtc, kValidDos,
     Shows::title},
    missingWithoutAFile("read-only"),
    {"read-only", R, kHeld, 255, "Path/File access error", kRecord, kRepairedRtc, kDamagedDos,
     Shows::title},
    missingFile("read-only", kZero, kEmpty),

    // sharing and lock: every open of an existing file is denied with the violation. The valid
    // run reports it as a permission failure; on the repair path the open for reading is the
    // one guarded step, so the held file reads as missing.
    {"sharing", V, kAbsent, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    {"sharing", V, kHeld, 255, "Permission denied", kRecord, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("sharing"),
    missingFile("sharing", kHeld, kRecord),
    missingFile("sharing", kZero, kEmpty),
    {"lock", V, kAbsent, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    {"lock", V, kHeld, 255, "Permission denied", kRecord, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("lock"),
    missingFile("lock", kHeld, kRecord),
    missingFile("lock", kZero, kEmpty),

    // no-handles: no open or creation gets a handle.
    {"no-handles", V, kAbsent, 255, "Too many files", kNoFile, kValidRtc, kValidDos, Shows::title},
    {"no-handles", V, kHeld, 255, "Too many files", kRecord, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("no-handles"),
    missingFile("no-handles", kHeld, kRecord),
    missingFile("no-handles", kZero, kEmpty),

    // dir-full, create-denied and create-lost concern only a creation, which a run makes only
    // when it saves and no file exists. A full directory counts as too many files.
    {"dir-full", V, kAbsent, 255, "Too many files", kNoFile, kValidRtc, kValidDos, Shows::title},
    {"dir-full", V, kHeld, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    missingWithoutAFile("dir-full"),
    {"dir-full", R, kHeld, 0, kNoError, kRepairedLine, kRepairedRtc, kRepairedDos, Shows::dosLine},
    missingFile("dir-full", kZero, kEmpty),
    {"create-denied", V, kAbsent, 255, "Path/File access error", kNoFile, kValidRtc, kValidDos,
     Shows::title},
    {"create-denied", V, kHeld, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    missingWithoutAFile("create-denied"),
    {"create-denied", R, kHeld, 0, kNoError, kRepairedLine, kRepairedRtc, kRepairedDos,
     Shows::dosLine},
    missingFile("create-denied", kZero, kEmpty),
    {"create-lost", V, kAbsent, 255, "File not found", kNoFile, kValidRtc, kValidDos, Shows::title},
    {"create-lost", V, kHeld, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    missingWithoutAFile("create-lost"),
    {"create-lost", R, kHeld, 0, kNoError, kRepairedLine, kRepairedRtc, kRepairedDos,
     Shows::dosLine},
    missingFile("create-lost", kZero, kEmpty),

    // second-open-fails: the creation leaves an empty file behind before the open of the new
    // file fails; an existing file is opened without a creation and is not affected.
    {"second-open-fails", V, kAbsent, 255, "File not found", kEmpty, kValidRtc, kValidDos,
     Shows::title},
    {"second-open-fails", V, kHeld, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    missingWithoutAFile("second-open-fails"),
    {"second-open-fails", R, kHeld, 0, kNoError, kRepairedLine, kRepairedRtc, kRepairedDos,
     Shows::dosLine},
    missingFile("second-open-fails", kZero, kEmpty),

    // path-not-found and open-fails meet every open and creation; a failure of no named kind
    // counts as too many files.
    {"path-not-found", V, kAbsent, 255, "Path not found", kNoFile, kValidRtc, kValidDos,
     Shows::title},
    {"path-not-found", V, kHeld, 255, "Path not found", kRecord, kValidRtc, kValidDos,
     Shows::title},
    missingWithoutAFile("path-not-found"),
    missingFile("path-not-found", kHeld, kRecord),
    missingFile("path-not-found", kZero, kEmpty),
    {"open-fails", V, kAbsent, 255, "Too many files", kNoFile, kValidRtc, kValidDos, Shows::title},
    {"open-fails", V, kHeld, 255, "Too many files", kRecord, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("open-fails"),
    missingFile("open-fails", kHeld, kRecord),
    missingFile("open-fails", kZero, kEmpty),

    // disk-full: the line's write takes only its first half, and the file is cut behind it.
    // The repair has already written the clock. Reading the empty file writes nothing.
    {"disk-full", V, kAbsent, 255, "Disk full", kValidLineHalf, kValidRtc, kValidDos, Shows::title},
    {"disk-full", V, kHeld, 255, "Disk full", kValidLineHalf, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("disk-full"),
    {"disk-full", R, kHeld, 255, "Disk full", kRepairedLineHalf, kRepairedRtc, kDamagedDos,
     Shows::title},
    missingFile("disk-full", kZero, kEmpty),

    // write-refused: the line's write over the old one comes before the cut, so the refused
    // line leaves the record as it was (a new file stays empty).
    {"write-refused", V, kAbsent, 255, "Path/File access error", kEmpty, kValidRtc, kValidDos,
     Shows::title},
    {"write-refused", V, kHeld, 255, "Path/File access error", kRecord, kValidRtc, kValidDos,
     Shows::title},
    missingWithoutAFile("write-refused"),
    {"write-refused", R, kHeld, 255, "Path/File access error", kRecord, kRepairedRtc, kDamagedDos,
     Shows::title},
    missingFile("write-refused", kZero, kEmpty),

    // write-protected: the creation of a new file fails; an existing file opens for writing,
    // and it is the line's write that meets the protected disk, so the old line survives. Opens and
    // reads are not writes: the repair reads the record and repairs the clock first.
    {"write-protected", V, kAbsent, 255, "Permission denied", kNoFile, kValidRtc, kValidDos,
     Shows::title},
    {"write-protected", V, kHeld, 255, "Permission denied", kRecord, kValidRtc, kValidDos,
     Shows::title},
    missingWithoutAFile("write-protected"),
    {"write-protected", R, kHeld, 255, "Permission denied", kRecord, kRepairedRtc, kDamagedDos,
     Shows::title},
    missingFile("write-protected", kZero, kEmpty),

    // write-fault: as write-protected, but the creation succeeds, so a new file is left empty
    // when the line's write fails.
    {"write-fault", V, kAbsent, 255, "Device fault", kEmpty, kValidRtc, kValidDos, Shows::title},
    {"write-fault", V, kHeld, 255, "Device fault", kRecord, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("write-fault"),
    {"write-fault", R, kHeld, 255, "Device fault", kRecord, kRepairedRtc, kDamagedDos,
     Shows::title},
    missingFile("write-fault", kZero, kEmpty),

    // not-ready, bad-media, no-unit and device-error meet the drive check before every open:
    // the save fails at once, and the guarded load finds the file missing.
    {"not-ready", V, kAbsent, 255, "Disk not ready", kNoFile, kValidRtc, kValidDos, Shows::title},
    {"not-ready", V, kHeld, 255, "Disk not ready", kRecord, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("not-ready"),
    missingFile("not-ready", kHeld, kRecord),
    missingFile("not-ready", kZero, kEmpty),
    {"bad-media", V, kAbsent, 255, "Disk-media error", kNoFile, kValidRtc, kValidDos, Shows::title},
    {"bad-media", V, kHeld, 255, "Disk-media error", kRecord, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("bad-media"),
    missingFile("bad-media", kHeld, kRecord),
    missingFile("bad-media", kZero, kEmpty),
    {"no-unit", V, kAbsent, 255, "Device unavailable", kNoFile, kValidRtc, kValidDos, Shows::title},
    {"no-unit", V, kHeld, 255, "Device unavailable", kRecord, kValidRtc, kValidDos, Shows::title},
    missingWithoutAFile("no-unit"),
    missingFile("no-unit", kHeld, kRecord),
    missingFile("no-unit", kZero, kEmpty),
    {"device-error", V, kAbsent, 255, "Device I/O error", kNoFile, kValidRtc, kValidDos,
     Shows::title},
    {"device-error", V, kHeld, 255, "Device I/O error", kRecord, kValidRtc, kValidDos,
     Shows::title},
    missingWithoutAFile("device-error"),
    missingFile("device-error", kHeld, kRecord),
    missingFile("device-error", kZero, kEmpty),

    // seek-fails: a save moves the file pointer only after the line is written, to close the
    // file, so the new line is on disk when the run fails. A load measures the file first:
    // it fails after the guarded open, before anything is written, empty file included.
    {"seek-fails", V, kAbsent, 255, "Bad record number", kValidLine, kValidRtc, kValidDos,
     Shows::title},
    {"seek-fails", V, kHeld, 255, "Bad record number", kValidLine, kValidRtc, kValidDos,
     Shows::title},
    missingWithoutAFile("seek-fails"),
    {"seek-fails", R, kHeld, 255, "Bad record number", kRecord, kDamagedRtc, kDamagedDos,
     Shows::title},
    {"seek-fails", R, kZero, 255, "Bad record number", kEmpty, kDamagedRtc, kDamagedDos,
     Shows::title},

    // read-fails and read-sharing: a save reads nothing. The load's read is refused after the
    // guarded open, before anything is written; an empty file is never read.
    {"read-fails", V, kAbsent, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    {"read-fails", V, kHeld, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    missingWithoutAFile("read-fails"),
    {"read-fails", R, kHeld, 255, "Path/File access error", kRecord, kDamagedRtc, kDamagedDos,
     Shows::title},
    missingFile("read-fails", kZero, kEmpty),
    {"read-sharing", V, kAbsent, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    {"read-sharing", V, kHeld, 0, kNoError, kValidLine, kValidRtc, kValidDos, Shows::okLine},
    missingWithoutAFile("read-sharing"),
    {"read-sharing", R, kHeld, 255, "Permission denied", kRecord, kDamagedRtc, kDamagedDos,
     Shows::title},
    missingFile("read-sharing", kZero, kEmpty),

    // close-fails: the close after a creation is not affected, the close of the written file
    // is, after its line is on disk. The load's close comes before the inference, so the repair
    // writes nothing. The empty file is closed first thing on the missing-file path, after the
    // guard is gone: the run fails before the instructions.
    {"close-fails", V, kAbsent, 255, "Path/File access error", kValidLine, kValidRtc, kValidDos,
     Shows::title},
    {"close-fails", V, kHeld, 255, "Path/File access error", kValidLine, kValidRtc, kValidDos,
     Shows::title},
    missingWithoutAFile("close-fails"),
    {"close-fails", R, kHeld, 255, "Path/File access error", kRecord, kDamagedRtc, kDamagedDos,
     Shows::title},
    {"close-fails", R, kZero, 255, "Path/File access error", kEmpty, kDamagedRtc, kDamagedDos,
     Shows::title},

    // Before DOS 3.00 there is no extended error: a denied open cannot be told to come from
    // another program's hold, and a denied creation cannot be told from a full directory, so
    // it counts as too many files. The guarded open still reads a held file as missing.
    {"sharing", V, kHeld, 255, "Path/File access error", kRecord, kValidRtc, kValidDos,
     Shows::title, "2.10"},
    {"lock", V, kHeld, 255, "Path/File access error", kRecord, kValidRtc, kValidDos, Shows::title,
     "2.10"},
    {"sharing", R, kHeld, 0, kNoError, kRecord, kDamagedRtc, kDamagedDos, Shows::missingFile,
     "2.10"},
    {"create-denied", V, kAbsent, 255, "Too many files", kNoFile, kValidRtc, kValidDos,
     Shows::title, "2.10"},
    {"dir-full", V, kAbsent, 255, "Too many files", kNoFile, kValidRtc, kValidDos, Shows::title,
     "2.10"},
    {"read-sharing", R, kHeld, 255, "Path/File access error", kRecord, kDamagedRtc, kDamagedDos,
     Shows::title, "2.10"},
};

constexpr char kLabel[] = "YEARKEEP.EXE: ";

std::string rowName(const Row& row) {
    static const char* const kStarts[] = {"absent", "record", "empty"};
    return std::string(row.fault != nullptr ? row.fault : "no fault") +
           (row.path == Path::valid ? ", valid run" : ", repair run") + ", file " +
           kStarts[static_cast<int>(row.start)] +
           (row.dosVersion != nullptr ? std::string(", DOS ") + row.dosVersion : "");
}

std::vector<std::string> argumentsOf(const Row& row, const TempDrive& drive) {
    std::vector<std::string> arguments = {
        "--drive-c", drive.path().string(), "--rtc-time", "08:30:12", "--keys", "ESC"};
    if (row.path == Path::valid) {
        arguments.insert(arguments.end(), {"--rtc", "2005-06-15", "--dos-date", kValidDos});
    } else {
        arguments.insert(arguments.end(), {"--rtc", "2094-01-15", "--dos-date", kDamagedDos});
    }
    if (row.fault != nullptr) {
        arguments.insert(arguments.end(), {"--fault", row.fault});
    }
    if (row.dosVersion != nullptr) {
        arguments.insert(arguments.end(), {"--dos-version", row.dosVersion});
    }
    arguments.insert(arguments.end(), {"--", "/Q"});
    return arguments;
}

// The report on a console: the message with the module and address, then the key prompt,
// answered by the ESC that the run was given. The address depends on the build.
std::string expectedStdout(const Row& row) {
    if (row.error == kNoError) {
        return "";
    }
    return std::string("\r\n") + row.error +
           " in module YEARKEEP at address XXXX:XXXX\r\n\r\nHit any key to return to system\r\n";
}

std::string masked(std::string text) {
    const std::string before = "at address ";
    for (std::size_t at = text.find(before); at != std::string::npos;
         at = text.find(before, at + 1)) {
        const std::size_t address = at + before.size();
        const auto isHex = [&](std::size_t i) {
            return i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) != 0 &&
                   std::islower(static_cast<unsigned char>(text[i])) == 0;
        };
        bool matches = address + 9 <= text.size() && text[address + 4] == ':';
        for (std::size_t i = 0; i < 9 && matches; ++i) {
            matches = i == 4 || isHex(address + i);
        }
        if (matches) {
            text.replace(address, 9, "XXXX:XXXX");
        }
    }
    return text;
}

std::string expectedStatusLine(const Row& row) {
    switch (row.shows) {
        case Shows::title:
            return std::string(kLabel) +
                   "RTC YEAR Adjustment (eg, for Award BIOS 4.50G, etc)  --  Ver 1.4";
        case Shows::okLine:
            return std::string(kLabel) + "RTC YEAR was OK; no adjustment attempted.";
        case Shows::dosLine:
            return std::string(kLabel) +
                   "DOS date changed from 01-15-2094 to 01-15-2001 [MM-DD-YYYY]";
        case Shows::missingFile:
            return std::string(kLabel) +
                   "C:\\YEARKEEP.DAT file missing. Please perform the following steps:";
    }
    return "";
}

std::string lastStatusLine(const json& screen) {
    std::string last;
    for (const json& row : screen) {
        std::string line = bytesOf(row);
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.rfind(kLabel, 0) == 0) {
            last = line;
        }
    }
    return last;
}

}  // namespace

TEST(FaultMatrix, EachFaultLeavesWhatItsStepAllows) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(rowName(row));
        TempDrive drive;
        if (row.start == Start::record) {
            drive.writeStateFile(kRecord);
        } else if (row.start == Start::empty) {
            drive.writeStateFile("");
        }
        const testing_support::SimCommandResult result = runSimCommand(argumentsOf(row, drive));
        ASSERT_FALSE(result.report.is_null()) << result.errorOutput;
        const json& report = result.report;

        EXPECT_EQ(result.exitStatus, row.exitStatus);
        EXPECT_EQ(report["exitStatus"], row.exitStatus);
        EXPECT_EQ(report["stillWaiting"], false);
        EXPECT_EQ(masked(bytesOf(report["stdout"])), expectedStdout(row));
        if (row.fileAfter == kNoFile) {
            EXPECT_TRUE(report["stateFile"].is_null()) << report["stateFile"];
            EXPECT_FALSE(drive.stateFile().has_value());
        } else {
            ASSERT_FALSE(report["stateFile"].is_null());
            EXPECT_EQ(bytesOf(report["stateFile"]), row.fileAfter);
            EXPECT_EQ(drive.stateFile(), std::optional<std::string>(row.fileAfter));
        }
        EXPECT_EQ(report["rtcBytes"].get<std::vector<int>>(),
                  std::vector<int>(row.rtcAfter.begin(), row.rtcAfter.end()));
        EXPECT_EQ(report["dosDate"], row.dosAfter);
        EXPECT_EQ(lastStatusLine(report["screen"]), expectedStatusLine(row));
    }
}

// The table holds exactly one row for every fault kind of the simulator on each path and start,
// so that no case is left out or given two expectations.
TEST(FaultMatrix, CoversEveryFaultOnEveryPathAndStart) {
    const char* const kKinds[] = {
        "read-only",       "sharing",       "lock",        "no-handles",
        "dir-full",        "create-denied", "create-lost", "second-open-fails",
        "path-not-found",  "open-fails",    "disk-full",   "write-refused",
        "write-protected", "not-ready",     "write-fault", "bad-media",
        "no-unit",         "device-error",  "seek-fails",  "read-fails",
        "read-sharing",    "close-fails"};
    const std::pair<Path, Start> kCases[] = {
        {V, kAbsent}, {V, kHeld}, {R, kAbsent}, {R, kHeld}, {R, kZero}};
    for (const char* kind : kKinds) {
        for (const auto& [path, start] : kCases) {
            int found = 0;
            for (const Row& row : kRows) {
                found += row.fault != nullptr && std::string(row.fault) == kind &&
                         row.path == path && row.start == start && row.dosVersion == nullptr;
            }
            EXPECT_EQ(found, 1) << kind << " " << static_cast<int>(path) << " "
                                << static_cast<int>(start);
        }
    }
}
