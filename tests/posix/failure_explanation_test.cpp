// The line that the yearkeep command adds on standard error to a failed run's numbered report:
// the cause in the user's terms, and what a half-done repair already changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/explanations.h"
#include "platform/register_bytes.h"
#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

TEST(FailureExplanation, NamesTheCausesOfStateFileFailuresInPlainWords) {
    struct Case {
        int error;
        const char* cause;
    };
    // EACCES has no wording of its own and yields the system's text; the rows above it replace
    // that text with a plainer one.
    const Case cases[] = {
        {ENOSPC, "no space left on the state folder's file system"},
        {EDQUOT, "this user's disk quota on the state folder's file system is used up"},
        {EINTR, "interrupted by a signal; run the command again"},
        {EROFS, "the state folder's file system is mounted read-only"},
        {EFBIG, "the file would grow past the largest file this process may write"},
        {EACCES, "Permission denied"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::stateFileCause(c.error), c.cause) << c.error;
    }
}

TEST(FailureExplanation, TellsAYearOutsideTheClockFromADayThatDoesNotExist) {
    struct Case {
        uint8_t century, year, month, day;
        std::string cause;
    };
    const std::string record = " (the year was worked out from the record /s/YEARKEEP.DAT)";
    // The bytes are binary-coded decimal, so 0x19 and 0x69 read as 1969. The first three rows hold
    // days that exist, so the year is blamed, along with the record it came from. The last two
    // hold a day that does not exist, as 2023 is no leap year, so the whole date is shown and the
    // record is left out. A century of 0x00 is not printed: 99, not 0099.
    const Case cases[] = {
        {0x00, 0x99, 0x01, 0x15, "the kernel does not accept the year 99 for the clock" + record},
        {0x19, 0x69, 0x12, 0x31, "the kernel does not accept the year 1969 for the clock" + record},
        {0x21, 0x50, 0x01, 0x15, "the kernel does not accept the year 2150 for the clock" + record},
        {0x20, 0x21, 0x00, 0x00,
         "the kernel does not accept the date 2021-00-00 for the clock: there is no such day"},
        {0x20, 0x23, 0x02, 0x29,
         "the kernel does not accept the date 2023-02-29 for the clock: there is no such day"},
    };
    for (const Case& c : cases) {
        Registers registers{};
        // Century and year travel together in cx, month and day in dx; a swapped pair would show
        // up as another year or date in the cause.
        registers.cx = fieldOfBytes(c.century, c.year);
        registers.dx = fieldOfBytes(c.month, c.day);
        EXPECT_EQ(posix::refusedClockDate(registers, "/s/YEARKEEP.DAT"), c.cause) << c.cause;
    }
}

// Runs yearkeep as a process on a state folder of the test's own and compares what a user meets:
// the exit status, the report line on standard output and the explanation on standard error. A
// test prepares the state path, describes the run and checks its outcome, mostly through
// expectFailure. A run that gets far enough saves a new record, so a test that needs a known one
// writes it again first.
class YearkeepFailureExplanation : public posix_testing::StateFolderTest {
  protected:
    // Both clocks stand at 2094-01-15 08:30:12 and the record decides the year to go back to:
    // kRecord2020 leads to 2021-01-15, a record of 1975 with that same day and time to 1975-01-15.
    // The caller gets a description of its own and changes a field of it to make one step of the
    // repair fail.
    YearkeepRun repairOf2094() const {
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir(), "/Q"};
        given.clocks.rtcTime = "2094-01-15 08:30:12";
        given.clocks.now = kJanuary2094;
        return given;
    }
    // A valid run whose open of the state file for writing fails with ERROR as the kernel would
    // make it fail: strace picks out the open that creates the record's replacement beside it as
    // the second open in the state folder (the first opens the folder itself).
    RunOutcome runWithTheStateFileOpenFailing(const char* error) const {
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir(), "/Q"};
        // The trace goes to /dev/null because expectFailure compares standard error as a whole,
        // and strace would otherwise write there. For ENOSPC the last argument becomes
        // inject=openat,open:error=ENOSPC:when=2, which leaves the first matching open alone.
        given.wrapper = {kStrace, "-qq",
                         "-o",    "/dev/null",
                         "-P",    stateDir(),
                         "-e",    "trace=openat,open",
                         "-e",    std::string("inject=openat,open:error=") + error + ":when=2"};
        return posix_testing::runYearkeep(folder.path(), given);
    }
    // The report line's message, and standard error as a whole.
    void expectFailure(const RunOutcome& outcome, const std::string& message,
                       const std::string& errors, const std::string& name) {
        // Standard output need only contain the report line, with its carriage return, but
        // standard error must match to the byte, so an extra or missing explanation fails too. The
        // checks do not end the test, and the name tells which row of a loop went wrong.
        EXPECT_EQ(outcome.status, 255) << name;
        EXPECT_TRUE(contains(outcome.output, "yearkeep: " + message + "\r\n"))
            << name << ": " << outcome.output;
        EXPECT_EQ(outcome.errors, errors) << name;
    }
};

TEST_F(YearkeepFailureExplanation, ExplainsAStateFolderThatIsAFile) {
    const std::string file = folder / "a-file";
    writeFileBytes(file, "");
    YearkeepRun given;
    given.arguments = {"--state-dir", file, "/Q"};
    expectFailure(posix_testing::runYearkeep(folder.path(), given), "Device unavailable",
                  "yearkeep: the state folder " + file + " is not a folder\n", "file");
    // The same file, now as a parent: the lookup breaks on an earlier part of the path, and the
    // message must say so instead of telling only that the folder does not exist.
    given.arguments = {"--state-dir", file + "/below", "/Q"};
    expectFailure(posix_testing::runYearkeep(folder.path(), given), "Device unavailable",
                  "yearkeep: the state folder " + file +
                      "/below does not exist: a part of its path is not a folder\n",
                  "below a file");
}

TEST_F(YearkeepFailureExplanation, ExplainsAStateFileThatIsNoPlainFile) {
    struct Case {
        const char* name;
        int (*make)(const std::string& path);
        const char* cause;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in the row, and
    // they return 0 on success as mkdir and mkfifo do. The pipe matters because opening one for
    // reading with no writer normally blocks, which would leave the run hanging instead of
    // explaining itself.
    const Case cases[] = {
        {"folder", [](const std::string& path) { return mkdir(path.c_str(), 0755); },
         "it is a folder, not a file"},
        {"named pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644); },
         "it is a named pipe, not a plain file, and is never opened"},
    };
    for (const Case& c : cases) {
        // Without the folder or pipe in place the rest of the row would test nothing, so a failure
        // here ends the test.
        ASSERT_EQ(c.make(statePath()), 0) << c.name;
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir(), "/Q"};
        const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
        EXPECT_EQ(outcome.status, 255) << c.name;
        EXPECT_TRUE(contains(outcome.output, "yearkeep: Path/File access error\r\n"))
            << c.name << ": " << outcome.output;
        // The path and the cause are looked for separately, which leaves open what the message
        // says between them.
        EXPECT_TRUE(contains(outcome.errors, statePath() + ": "))
            << c.name << ": " << outcome.errors;
        EXPECT_TRUE(contains(outcome.errors, std::string(": ") + c.cause + "\n"))
            << c.name << ": " << outcome.errors;
        // Clears the path for the next row, whose mkfifo would fail on an existing name; remove
        // takes an empty folder as well as a pipe.
        remove(statePath().c_str());
    }
}

TEST_F(YearkeepFailureExplanation, ExplainsAFailedOpenOfTheStateFile) {
    // The errors are made by running the command under strace, so without it the test is reported
    // as skipped, not as passed.
    if (access(kStrace, X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    const struct {
        const char* error;
        const char* cause;
    } cases[] = {
        {"ENOSPC", "no space left on the state folder's file system"},
        {"EDQUOT", "this user's disk quota on the state folder's file system is used up"},
        {"EINTR", "interrupted by a signal; run the command again"},
    };
    writeFileBytes(statePath(), kRecord2020);
    for (const auto& c : cases) {
        const RunOutcome outcome = runWithTheStateFileOpenFailing(c.error);
        // The three errors share one report line, so the cause on standard error is all that tells
        // a full disk from a used-up quota or a signal.
        expectFailure(outcome, "Too many files",
                      "yearkeep: " + statePath() + ": opening for writing: " + c.cause + "\n",
                      c.error);
    }
}

TEST_F(YearkeepFailureExplanation, TellsAFileHeldByAnotherProgramFromOneThatMayNotBeWritten) {
    if (access(kStrace, X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    // The number of a refused open comes from what the system says about that very call, as
    // the cause told on standard error does: a file held or locked by another program is
    // "Permission denied", one that may not be written at all "Path/File access error".
    const struct {
        const char* error;
        const char* message;
        // This is the system's own text for the error. "Permission denied" thus turns up in two
        // roles: as the report line for EBUSY and EAGAIN, and as the cause for EACCES, whose
        // report line is another. extendedErrorOfErrno draws the same border: sharing violation,
        // lock violation, other reason.
        const char* cause;
    } cases[] = {
        {"EBUSY", "Permission denied", "Device or resource busy"},
        {"EAGAIN", "Permission denied", "Resource temporarily unavailable"},
        {"EACCES", "Path/File access error", "Permission denied"},
    };
    writeFileBytes(statePath(), kRecord2020);
    for (const auto& c : cases) {
        const RunOutcome outcome = runWithTheStateFileOpenFailing(c.error);
        expectFailure(outcome, c.message,
                      "yearkeep: " + statePath() + ": opening for writing: " + c.cause + "\n",
                      c.error);
        // The open that fails is that of the replacement beside the record, so the record itself
        // must keep its bytes.
        EXPECT_EQ(readFileBytes(statePath()), kRecord2020) << c.error;
    }
}

TEST_F(YearkeepFailureExplanation, ExplainsAYearThatTheClockDoesNotTake) {
    struct Case {
        const char* record;
        const char* setError;  // the stand-in's refusal, as a clock that ends before the year
        const char* year;
    };
    // The preloaded clock accepts years from 1970 on: 1975 and 2150 give a tm_year of 75 and 250
    // and would pass, so these rows name an error to be refused with. The year 99 gives 99 - 1900
    // = -1801, below the 70 that isValidClockTime asks for. EINVAL and ERANGE must lead to the
    // same explanation.
    const Case cases[] = {
        {" 99 , 1 , 15 , 8 , 30 , 12 \r\n", "", "99"},
        {" 1975 , 1 , 15 , 8 , 30 , 12 \r\n", "EINVAL", "1975"},
        {" 2150 , 1 , 15 , 8 , 30 , 12 \r\n", "EINVAL", "2150"},
        {" 2150 , 1 , 15 , 8 , 30 , 12 \r\n", "ERANGE", "2150"},
    };
    for (const Case& c : cases) {
        writeFileBytes(statePath(), c.record);
        YearkeepRun given = repairOf2094();
        given.clocks.rtcSetError = c.setError;
        const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
        expectFailure(outcome, "Device I/O error",
                      "yearkeep: " + posix_testing::fakeDevicePath(folder.path()) +
                          ": setting the clock: the kernel does not accept the year " + c.year +
                          " for the clock (the year was worked out from the record " + statePath() +
                          ")\n",
                      c.year);
        // A year that the clock refused must not reach the record, or the next run would start
        // from it.
        EXPECT_EQ(readFileBytes(statePath()), c.record) << c.year;
        // The preloaded clock logs rtc-set after a write is accepted, but clock_settime before it
        // is judged. An empty log therefore also shows that the system clock was not tried.
        EXPECT_EQ(outcome.clockLog, "") << c.year;
    }
}

TEST_F(YearkeepFailureExplanation, ExplainsARecordThatCannotBeRead) {
    struct Case {
        const char* record;
        const char* message;
        // A string of its own, since the text is put together at run time from the state path.
        std::string cause;
    };
    const std::string record = "the record " + statePath();
    const Case cases[] = {
        {" 2020 , 12 \r\n", "Input past end of file",
         record + " holds fewer than six values (year, month, day, hour, minute, second)"},
        {" 99999 , 1 , 1 , 1 , 1 , 1 \r\n", "Overflow",
         "a value in " + record + ", or the year worked out from it, lies outside -32768 to 32767"},
        {" 1.5% , 1 , 1 , 1 , 1 , 1 \r\n", "Type mismatch",
         "a value in " + record +
             " ends in a type character (such as % or &) that its number does not allow"},
    };
    for (const Case& c : cases) {
        writeFileBytes(statePath(), c.record);
        const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), repairOf2094());
        expectFailure(outcome, c.message, "yearkeep: " + c.cause + "\n", c.message);
        // The record is read before a clock is touched, so a record that makes no sense leaves
        // both clocks as they were.
        EXPECT_EQ(outcome.clockLog, "") << c.message;
    }
}

// Breaks the repair off at different points and checks what it says was already changed. The
// real-time clock is set before the steps that fail here, so its new date is told in each of those
// cases; the last two runs show when that line must be absent.
TEST_F(YearkeepFailureExplanation, TellsWhatAHalfDoneRepairAlreadyChanged) {
    // The clock takes 1975; the system date does not, as it keeps the years 1980 to 2099.
    writeFileBytes(statePath(), " 1975 , 1 , 15 , 8 , 30 , 12 \r\n");
    const RunOutcome systemDate = posix_testing::runYearkeep(folder.path(), repairOf2094());
    expectFailure(systemDate, "Illegal function call",
                  "yearkeep: the system date cannot be set to 1975-01-15: the system date is kept "
                  "within the years 1980 to 2099\n"
                  "yearkeep: the real-time clock was already set to 1975-01-15\n",
                  "1975");
    // One line, and no clock_settime after it: the system date 1975 was turned down without asking
    // the system to set it.
    EXPECT_EQ(systemDate.clockLog, "rtc-set 1975-01-15 08:30:12\n");

    // Without the privilege to set the date.
    writeFileBytes(statePath(), kRecord2020);
    YearkeepRun refused = repairOf2094();
    // The real-time clock still accepts its write; just the system clock's is refused, which
    // leaves the two apart and makes the second line of the explanation necessary.
    refused.clocks.clockSetError = "EPERM";
    expectFailure(posix_testing::runYearkeep(folder.path(), refused), "Permission denied",
                  "yearkeep: setting the system clock: Operation not permitted\n"
                  "yearkeep: the real-time clock was already set to 2021-01-15\n",
                  "EPERM");

    // The record cannot be saved: its folder is not this user's.
    if (getuid() == 0) {
        writeFileBytes(statePath(), kRecord2020);
        // The other user must be able to read the record, or the run would fail before it had set
        // anything; what that user cannot do is create the replacement in the folder.
        chmod(statePath().c_str(), 0644);
        YearkeepRun plain = repairOf2094();
        plain.plainUser = true;
        const RunOutcome save = posix_testing::runYearkeep(folder.path(), plain);
        EXPECT_EQ(save.status, 255);
        EXPECT_TRUE(contains(save.output, "yearkeep: Path/File access error\r\n")) << save.output;
        // The line ends after the real-time clock's date, where that of the stopped run below goes
        // on with the system clock: a save that fails is told with just the first clock changed.
        EXPECT_TRUE(contains(save.errors,
                             "yearkeep: the real-time clock was already set to "
                             "2021-01-15\n"))
            << save.errors;
        EXPECT_EQ(readFileBytes(statePath()), kRecord2020);
    }

    // A request to stop once the system clock is set: the run breaks off before its line.
    writeFileBytes(statePath(), kRecord2020);
    YearkeepRun stopped = repairOf2094();
    // The signal is raised inside the clock_settime that succeeded, so the break falls at the same
    // point in each run and does not hang on timing.
    stopped.clocks.stopAfterClockSet = true;
    const RunOutcome broken = posix_testing::runYearkeep(folder.path(), stopped);
    EXPECT_EQ(broken.status, 0);
    EXPECT_TRUE(contains(broken.output, "*Break*")) << broken.output;
    EXPECT_FALSE(contains(broken.output, "system clock changed")) << broken.output;
    // The record was saved before the break: the run did its job and ends with 0.
    EXPECT_EQ(broken.errors,
              "yearkeep: the system clock was 2094-01-15 08:30:12 and is now 2021-01-15 08:30:12, "
              "the RTC's date and time (UTC)\n"
              "yearkeep: the real-time clock was already set to 2021-01-15, and the system clock "
              "to 2021-01-15\n");

    // A repair that ends normally tells only what the system clock was and is now, and one
    // that fails before the clock write nothing of the kind.
    writeFileBytes(statePath(), kRecord2020);
    EXPECT_EQ(posix_testing::runYearkeep(folder.path(), repairOf2094()).errors,
              "yearkeep: the system clock was 2094-01-15 08:30:12 and is now 2021-01-15 08:30:12, "
              "the RTC's date and time (UTC)\n");
    writeFileBytes(statePath(), kRecord2020);
    YearkeepRun clockRefused = repairOf2094();
    // The first write of the repair fails here, so nothing has changed yet and there is nothing to
    // tell.
    clockRefused.clocks.rtcSetError = "EIO";
    EXPECT_FALSE(
        contains(posix_testing::runYearkeep(folder.path(), clockRefused).errors, "already set"));
}

TEST_F(YearkeepFailureExplanation, ShowsControlBytesOfAPathAsEscapes) {
    // Escape followed by [31m turns a terminal's text red, so a path printed as it stands would
    // act on the user's screen. The folder does not exist yet, which makes the first run fail and
    // name it.
    const std::string dir = folder / "esc\x1b[31m";
    YearkeepRun given;
    given.arguments = {"--state-dir", dir, "/Q"};
    const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.errors,
              "yearkeep: the state folder " + folder.path() + "/esc\\e[31m does not exist\n");

    mkdir(dir.c_str(), 0755);
    // With the folder made, a dry run succeeds and names the record's path, so the escaping is
    // checked outside the failure messages as well.
    given.arguments = {"--state-dir", dir, "--dry-run", "/Q"};
    const RunOutcome dryRun = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(dryRun.status, 0) << dryRun.errors;
    EXPECT_TRUE(contains(dryRun.errors, "esc\\e[31m/YEARKEEP.DAT")) << dryRun.errors;
    EXPECT_FALSE(contains(dryRun.errors, "\x1b")) << dryRun.errors;

    YearkeepRun device;
    device.giveDevice = false;
    // This sequence sets a terminal's window title and ends with the bell byte. It covers both
    // forms of escape: \e for the escape byte, and the hexadecimal \x07 for the bell.
    device.arguments = {"--rtc-device", folder / "rtc\x1b]0;title\x07", "--state-dir", dir};
    EXPECT_EQ(posix_testing::runYearkeep(folder.path(), device).errors,
              "yearkeep: cannot open the clock device " + folder.path() +
                  "/rtc\\e]0;title\\x07: No such file or directory\n");
}

}  // namespace
}  // namespace posix_testing
