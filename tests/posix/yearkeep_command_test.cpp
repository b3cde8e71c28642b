// The yearkeep command as a whole process, over the stand-in clocks. Standard output is a pipe
// here, so the screen's lines arrive on it with CR LF ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

// Runs the real yearkeep program in a child process with a faked hardware clock and system clock,
// then judges it from outside. A test fills a YearkeepRun with arguments, clock values and
// environment, and gets back a RunOutcome with the exit status, both output streams and a log of
// the clock calls made. The state folder on disk is the other witness: tests put a record there
// first and read its bytes afterwards. Failure tests compare these traces to show how far a run
// got before it stopped, so the order of the program's steps is part of what is checked.
constexpr long long kJanuary2021 = 1610699412;  // 2021-01-15 08:30:12 UTC

// Counts CR LF pairs, so a last line without its ending, or one ended by LF alone, is not counted.
// The search resumes two characters on, past the pair just found: "a\r\n\r\nb" gives 2.
int lineCount(const std::string& text) {
    int lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    return lines;
}

class YearkeepCommand : public posix_testing::StateFolderTest {
  protected:
    // Puts --state-dir ahead of the test's own arguments, because a "--" among those ends the
    // options and would turn it into a plain word. The run is taken by value, so the insertion
    // changes a copy and a caller can use the same YearkeepRun again.
    RunOutcome run(YearkeepRun given) {
        given.arguments.insert(given.arguments.begin(), {"--state-dir", stateDir()});
        return posix_testing::runYearkeep(folder.path(), given);
    }
    // A quiet run in which both clocks stand in January 2094. It writes no record: a test that
    // expects the year to be repaired must put one in the state folder before the run.
    YearkeepRun repairOf2094() const {
        YearkeepRun given;
        given.arguments = {"/Q"};
        given.clocks.rtcTime = "2094-01-15 08:30:12";
        given.clocks.now = kJanuary2094;
        return given;
    }
};

TEST_F(YearkeepCommand, RecordsAValidYearAndSaysSo) {
    const RunOutcome outcome = run(YearkeepRun{});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // Searching backwards from position 0 can match only at position 0, so this demands that the
    // title opens the output, with nothing before it.
    EXPECT_EQ(outcome.output.rfind(kTitle, 0), 0u) << outcome.output;
    EXPECT_EQ(lineCount(outcome.output), 17);
    // The leading CR LF demands that the message starts a line of its own.
    EXPECT_TRUE(contains(outcome.output, "\r\n" + std::string(kOkLine)));
    // A file that cannot be read comes back as empty text, so this comparison also proves that the
    // record was created.
    EXPECT_EQ(readFileBytes(statePath()), " 2005 , 6 , 15 , 8 , 30 , 12 \r\n");
    EXPECT_EQ(outcome.clockLog, "");
    EXPECT_EQ(outcome.errors, "");
}

TEST_F(YearkeepCommand, RepairsTheClockTheRecordAndTheSystemDate) {
    writeFileBytes(statePath(), kRecord2020);
    const RunOutcome outcome = run(repairOf2094());
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // The whole output is compared, so one extra line would fail the test. The two messages write
    // a date differently: the first pads the month with a blank, the second with a zero and uses
    // dashes.
    EXPECT_EQ(outcome.output,
              std::string(kTitle) +
                  "yearkeep: RTC date changed from  1/15/2094 to  1/15/2021 [MM/DD/YYYY]\r\n"
                  "yearkeep: system clock changed from 01-15-2094 to 01-15-2021 [MM-DD-YYYY]\r\n");
    EXPECT_EQ(readFileBytes(statePath()), " 2021 , 1 , 15 , 8 , 30 , 12 \r\n");
    // The clock gets the new date with its time of day; the host's clock the same moment of
    // its own time of day on the new date.
    EXPECT_EQ(outcome.clockLog, "rtc-set 2021-01-15 08:30:12\nclock_settime " +
                                    std::to_string(kJanuary2021) + " 0\n");
}

TEST_F(YearkeepCommand, ReadsAHostDateBefore1980As1January1980) {
    writeFileBytes(statePath(), kRecord2020);
    YearkeepRun given = repairOf2094();
    // Ten days after the epoch is 1970-01-11, which the run must report as 01-01-1980. Only the
    // host's clock is moved; the clock device still says 2094, and the repaired date stays
    // 01-15-2021.
    given.clocks.now = 86400 * 10;  // a board that started at 1970
    const RunOutcome outcome = run(given);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(contains(outcome.output, "system clock changed from 01-01-1980 to 01-15-2021"))
        << outcome.output;
}

// A clock whose date the kernel refuses to read is read through its registers only on a PC's
// CMOS clock and with the privilege to reach its ports; the stand-in never grants them, so the
// run ends at the read, tells what the user can do and names no failing operation.
TEST_F(YearkeepCommand, EndsWithAdviceWhenTheKernelRefusesToReadTheClock) {
    struct RefusedCase {
        const char* driver;      // the clock's driver as sysfs names it; none when null
        const char* portsError;  // what ioperm answers
        bool portsAsked;
        const char* advice;
    };
    // The driver decides whether the ports are tried at all: without one, or with rtc-efi, ioperm
    // must not be called. With rtc_cmos it is called, and its error picks the advice: EPERM can be
    // cured by running as root, ENOSYS cannot, so there only the firmware setup is named.
    const RefusedCase cases[] = {
        {nullptr, "EPERM", false, "set its date in the firmware setup, or as root with hwclock"},
        {"rtc-efi rtc-efi.0", "EPERM", false, "set its date in the firmware setup"},
        {"rtc_cmos 00:05", "EPERM", true,
         "run yearkeep as root, which then reads the clock's "
         "registers itself, or set the date in the firmware"},
        {"rtc_cmos 00:05", "ENOSYS", true, "set its date in the firmware setup"},
    };
    for (const RefusedCase& c : cases) {
        for (const bool withRecord : {false, true}) {
            const std::string what = std::string(c.driver ? c.driver : "no driver") + ", " +
                                     c.portsError + (withRecord ? ", a record" : ", no record");
            // The pass before may have left a record: the second driver's pass without one follows
            // the first driver's pass with one.
            std::remove(statePath().c_str());
            if (withRecord) {
                writeFileBytes(statePath(), kRecord2020);
            }
            YearkeepRun given = repairOf2094();
            // An error name in place of a date makes the read of the clock fail with that error.
            given.clocks.rtcTime = "EINVAL";
            given.environment = {std::string("YK_FAKE_IOPERM_ERROR=") + c.portsError};
            // Without a driver the variable is left out altogether; a null pointer must not reach
            // std::string.
            if (c.driver != nullptr) {
                given.environment.push_back(std::string("YK_FAKE_RTC_DRIVER=") + c.driver);
            }
            const RunOutcome outcome = run(given);
            EXPECT_EQ(outcome.status, 255) << what;
            EXPECT_TRUE(contains(outcome.output, "yearkeep: Device I/O error\r\n"))
                << what << outcome.output;
            EXPECT_TRUE(contains(outcome.errors, "yearkeep: the kernel refused to read the clock " +
                                                     posix_testing::fakeDevicePath(folder.path()) +
                                                     ", which holds no real date; " + c.advice))
                << what << outcome.errors;
            // "setting" is how a failed clock write is named in the errors, and "Invalid argument"
            // is the system's text for EINVAL. Neither may show, since the user is to get advice
            // and not the failed call.
            EXPECT_FALSE(contains(outcome.errors, "setting")) << what << outcome.errors;
            EXPECT_FALSE(contains(outcome.errors, "Invalid argument")) << what << outcome.errors;
            if (withRecord) {
                EXPECT_EQ(readFileBytes(statePath()), kRecord2020) << what;
            } else {
                EXPECT_FALSE(fileExists(statePath())) << what;
            }
            // At most the request for the ports is logged. An rtc-set or clock_settime entry here
            // would mean that the run went on to change a clock after the failed read.
            EXPECT_EQ(outcome.clockLog, c.portsAsked ? "ioperm\n" : "") << what;
        }
    }
}

TEST_F(YearkeepCommand, NeverPassesOverARefusedClockWrite) {
    struct RefusalCase {
        const char* error;
        const char* message;
    };
    // Both privilege errors give the same message, and the other two fall under the general device
    // error.
    const RefusalCase cases[] = {
        {"EACCES", "Permission denied"},
        {"EPERM", "Permission denied"},
        {"EIO", "Device I/O error"},
        {"ERANGE", "Device I/O error"},
    };
    for (const RefusalCase& c : cases) {
        writeFileBytes(statePath(), kRecord2020);
        YearkeepRun given = repairOf2094();
        given.clocks.rtcSetError = c.error;
        const RunOutcome outcome = run(given);
        EXPECT_EQ(outcome.status, 255) << c.error;
        EXPECT_TRUE(contains(outcome.output, "yearkeep: " + std::string(c.message) + "\r\n"))
            << c.error << ": " << outcome.output;
        EXPECT_FALSE(contains(outcome.output, "RTC date changed")) << c.error;
        // The old record must survive: if it already said 2021 while the clock still said 2094,
        // the two would disagree after the failed run.
        EXPECT_EQ(readFileBytes(statePath()), kRecord2020) << c.error;
        EXPECT_TRUE(contains(outcome.errors, "setting the clock")) << c.error;
    }
}

TEST_F(YearkeepCommand, FailsClearlyWithoutThePrivilegeToSetTheDate) {
    writeFileBytes(statePath(), kRecord2020);
    YearkeepRun given = repairOf2094();
    given.clocks.clockSetError = "EPERM";
    const RunOutcome outcome = run(given);
    EXPECT_EQ(outcome.status, 255);
    // The clock device is set before the system clock, so its change is already made and reported
    // when the second step fails. The output therefore holds one success line and then the error.
    EXPECT_TRUE(contains(outcome.output, "RTC date changed from  1/15/2094 to  1/15/2021"));
    EXPECT_TRUE(contains(outcome.output, "yearkeep: Permission denied\r\n")) << outcome.output;
    EXPECT_FALSE(contains(outcome.output, "system clock changed"));
    EXPECT_TRUE(contains(outcome.errors, "setting the system clock: Operation not permitted"))
        << outcome.errors;
}

TEST_F(YearkeepCommand, DryRunWritesNothingAndTellsWhatItWouldWrite) {
    writeFileBytes(statePath(), kRecord2020);
    YearkeepRun given = repairOf2094();
    // This lands after /Q, so it also shows that an option is still recognised behind an argument
    // meant for the program.
    given.arguments.push_back("--dry-run");
    const RunOutcome outcome = run(given);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // The run reads and reports as a real one would.
    EXPECT_TRUE(contains(outcome.output, "system clock changed from 01-15-2094 to 01-15-2021"));
    EXPECT_EQ(readFileBytes(statePath()), kRecord2020);
    EXPECT_EQ(outcome.clockLog, "");
    EXPECT_TRUE(contains(outcome.errors, "dry run: nothing was written")) << outcome.errors;
    EXPECT_TRUE(contains(
        outcome.errors,
        "set the clock " + posix_testing::fakeDevicePath(folder.path()) + " to 2021-01-15"))
        << outcome.errors;
    // The report shows the record's line end as visible escapes, so the expected text holds a
    // backslash and a letter, not the control characters themselves.
    EXPECT_TRUE(contains(outcome.errors, "YEARKEEP.DAT: \" 2021 , 1 , 15 , 8 , 30 , 12 \\r\\n\""))
        << outcome.errors;
    EXPECT_TRUE(contains(outcome.errors, "set the system clock to 2021-01-15 08:30:12 (UTC)"))
        << outcome.errors;
}

TEST_F(YearkeepCommand, DryRunGivesAClearOutcomeAsRootAndAsAPlainUser) {
    struct UserCase {
        const char* folder;
        bool plainUser;
        bool folderOfTheUser;
        bool recordThere;
        bool fails;  // where the real run would fail, for a user who may not write there
    };
    // Only root can switch the child to another user. For anyone else the switch is skipped
    // without an error and the child would keep the tester's own rights, so the plain-user cases
    // are left out.
    const bool root = getuid() == 0;
    const UserCase cases[] = {
        {"root-new", false, true, false, false},  {"root-old", false, true, true, false},
        {"plain-new", true, true, false, false},  {"plain-old", true, true, true, false},
        {"others-new", true, false, false, true}, {"others-old", true, false, true, true},
    };
    for (const UserCase& c : cases) {
        if (c.plainUser && !root) {
            continue;
        }
        const std::string dir = folder / c.folder;
        // Mode 0755 lets only the owner write. A folder that stays root's can be entered by the
        // plain user but not written to, which is what makes the two "others" cases fail.
        mkdir(dir.c_str(), 0755);
        if (c.recordThere) {
            writeFileBytes(dir + "/YEARKEEP.DAT", kRecord2020);
        }
        // 65534 is the user and group id that the child takes on for a plain-user run, so folder
        // and record become its own.
        if (c.plainUser && c.folderOfTheUser &&
            (chown(dir.c_str(), 65534, 65534) != 0 ||
             (c.recordThere && chown((dir + "/YEARKEEP.DAT").c_str(), 65534, 65534) != 0))) {
            FAIL() << "cannot hand the folder over";
        }
        YearkeepRun given;
        given.plainUser = c.plainUser;
        given.arguments = {"--dry-run", "--state-dir", dir, "/Q"};
        // Called directly, since run() would put the fixture's own state folder on the command
        // line as well.
        const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
        EXPECT_EQ(outcome.status, c.fails ? 255 : 0)
            << c.folder << ": " << outcome.output << outcome.errors;
        EXPECT_TRUE(
            contains(outcome.output, c.fails ? "yearkeep: Path/File access error\r\n" : kOkLine))
            << c.folder << ": " << outcome.output;
        // Expected in the failing cases too: the dry run foretells the refused write and still
        // ends with this notice.
        EXPECT_TRUE(contains(outcome.errors, "dry run: nothing was written")) << c.folder;
        if (c.recordThere) {
            EXPECT_EQ(readFileBytes(dir + "/YEARKEEP.DAT"), kRecord2020) << c.folder;
        } else {
            EXPECT_FALSE(fileExists(dir + "/YEARKEEP.DAT")) << c.folder;
        }
        EXPECT_EQ(outcome.clockLog, "") << c.folder;
    }
}

TEST_F(YearkeepCommand, EndsAtTheStartWhenTheClockDeviceCannotBeOpened) {
    const std::string absent = folder / "absent-rtc";
    YearkeepRun missing;
    missing.giveDevice = false;
    missing.arguments = {"--rtc-device", absent};
    YearkeepRun denied;
    denied.clocks.rtcOpenError = "EACCES";
    YearkeepRun withoutStandIn;
    // The stand-in's own path, without the stand-in: nothing is there.
    withoutStandIn.environment = {"LD_PRELOAD="};
    struct StartCase {
        const char* name;
        YearkeepRun given;
        std::string message;
    };
    const StartCase cases[] = {
        {"missing", missing, "cannot open the clock device " + absent + ": No such file"},
        {"denied", denied,
         "cannot open the clock device " + posix_testing::fakeDevicePath(folder.path()) +
             ": Permission denied"},
        {"without the stand-in", withoutStandIn, "cannot open the clock device"},
    };
    for (const StartCase& c : cases) {
        const RunOutcome outcome = run(c.given);
        EXPECT_EQ(outcome.status, 255) << c.name;
        EXPECT_TRUE(contains(outcome.errors, c.message)) << c.name << ": " << outcome.errors;
        // Not even the title is printed, so the device is opened before any screen output; the
        // reason goes to standard error alone.
        EXPECT_EQ(outcome.output, "") << c.name;
        EXPECT_FALSE(fileExists(statePath())) << c.name;
        EXPECT_EQ(outcome.clockLog, "") << c.name;
    }
}

TEST_F(YearkeepCommand, HandsEveryOtherArgumentToTheProgramUnchanged) {
    struct TailCase {
        std::vector<std::string> arguments;
        int lines;  // 2 for the quiet run, 17 otherwise
    };
    // The arguments are joined with blanks and searched for /Q in either case, anywhere: "X/QY"
    // matches, while "/" and "Q" become "/ Q" and do not. The first "--" ends the options, so a
    // later --state-dir is an ordinary word and needs no value.
    const TailCase cases[] = {
        {{"/Q"}, 2},
        {{"/q"}, 2},
        {{"X/QY"}, 2},
        {{"word", "x/qy"}, 2},
        {{"/", "Q"}, 17},  // joined with a blank between them
        {{"--", "-Q"}, 17},
        {{"--", "--quiet", "--"}, 17},
        {{"--", "--dry-run", "/Q"}, 2},  // a real run: the options ended before it
        {{"/Q", "--", "--state-dir"}, 2},
        {{}, 17},
    };
    for (const TailCase& c : cases) {
        YearkeepRun given;
        given.arguments = c.arguments;
        const RunOutcome outcome = run(given);
        std::string name;
        for (const std::string& argument : c.arguments) {
            // Brackets keep the borders between arguments visible in a failure message: [/][Q]
            // differs from [/ Q].
            name += "[" + argument + "]";
        }
        EXPECT_EQ(outcome.status, 0) << name << outcome.errors;
        EXPECT_EQ(lineCount(outcome.output), c.lines) << name;
        // Every one of them is a real run that records the valid date.
        EXPECT_EQ(outcome.errors, "") << name;
        EXPECT_EQ(readFileBytes(statePath()), " 2005 , 6 , 15 , 8 , 30 , 12 \r\n") << name;
        // Removes the record so that the next case has to write its own to pass.
        unlink(statePath().c_str());
    }
}

TEST_F(YearkeepCommand, PrintsHelpAndVersionTouchingNothing) {
    for (const char* option : {"--help", "--version"}) {
        YearkeepRun given;
        given.giveDevice = false;
        // The device named here does not exist, which would end an ordinary run with status 255.
        // Status 0 shows that help and version are answered before the device is opened.
        given.arguments = {option, "--rtc-device", folder / "absent-rtc"};
        const RunOutcome outcome = run(given);
        EXPECT_EQ(outcome.status, 0) << option << outcome.errors;
        EXPECT_TRUE(contains(outcome.output, "yearkeep")) << option;
        EXPECT_FALSE(fileExists(statePath())) << option;
    }
    YearkeepRun help;
    help.arguments = {"--help"};
    const RunOutcome outcome = run(help);
    for (const char* option : {"--state-dir", "--rtc-device", "--dry-run", "YEARKEEP_STATE_DIR",
                               "YEARKEEP_RTC_DEVICE"}) {
        EXPECT_TRUE(contains(outcome.output, option)) << option;
    }
}

TEST_F(YearkeepCommand, TakesItsFoldersFromTheEnvironmentUnlessGivenOnTheCommandLine) {
    const std::string fromEnvironment = folder / "from-environment";
    mkdir(fromEnvironment.c_str(), 0755);
    YearkeepRun given;
    // Keeps --rtc-device off the command line, so the run can find the clock only through
    // YEARKEEP_RTC_DEVICE.
    given.giveDevice = false;
    given.arguments = {"/Q"};
    given.environment = {"YEARKEEP_STATE_DIR=" + fromEnvironment,
                         "YEARKEEP_RTC_DEVICE=" + posix_testing::fakeDevicePath(folder.path())};
    const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(fileExists(fromEnvironment + "/YEARKEEP.DAT"));

    // The environment still names the other folder, so a record in the fixture's folder proves
    // that the command line wins.
    const RunOutcome overridden = run(given);  // with --state-dir
    EXPECT_EQ(overridden.status, 0) << overridden.errors;
    EXPECT_TRUE(fileExists(statePath()));

    YearkeepRun usage;
    // The option comes last and lacks its value, which must be refused.
    usage.arguments = {"--state-dir"};
    EXPECT_EQ(posix_testing::runYearkeep(folder.path(), usage).status, 255);
}

TEST_F(YearkeepCommand, NeverFollowsALinkInTheStateFolder) {
    const std::string target = folder / "elsewhere";
    // The target holds a usable record, so following the link would show: a write would replace
    // its bytes, and a read would let the repair go ahead.
    writeFileBytes(target, kRecord2020);
    ASSERT_EQ(symlink(target.c_str(), statePath().c_str()), 0);
    // Writing through the link is refused; the file it points to stays as it is.
    const RunOutcome valid = run(YearkeepRun{});
    EXPECT_EQ(valid.status, 255);
    EXPECT_TRUE(contains(valid.output, "yearkeep: Path/File access error\r\n")) << valid.output;
    EXPECT_EQ(readFileBytes(target), kRecord2020);
    // Reading through it is refused too, and the run says so.
    const RunOutcome repair = run(repairOf2094());
    // An unread record ends the run with 1, unlike the 255 of the refused write above. With no
    // year to go by, neither clock is touched.
    EXPECT_EQ(repair.status, 1);
    EXPECT_TRUE(contains(repair.output,
                         "YEARKEEP.DAT: not read, year not repaired.\r\n  It is a "
                         "symbolic link, which is never followed.\r\n"))
        << repair.output;
    EXPECT_EQ(repair.clockLog, "");
}

TEST_F(YearkeepCommand, ReportsAMissingStateFolderAsAMissingDrive) {
    YearkeepRun given;
    given.arguments = {"--state-dir", folder / "no-such-folder", "/Q"};
    const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_TRUE(contains(outcome.output, "yearkeep: Device unavailable\r\n")) << outcome.output;
    // The slash joins folder and name before the plus signs apply, so the message holds the full
    // path. Comparing the whole text allows no second message on standard error.
    EXPECT_EQ(outcome.errors,
              "yearkeep: the state folder " + folder / "no-such-folder" + " does not exist\n");
}

}  // namespace
}  // namespace posix_testing
