// The window of valid years on the yearkeep command: --valid-years, YEARKEEP_VALID_YEARS and the
// /Y: of the command tail, over the stand-in clocks, on 1 March 2026.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

// The same moment as kMarch2026, as the record spells it: year, month, day, hour, minute, second.
constexpr const char* kRecord2026 = " 2026 , 3 , 1 , 8 , 30 , 12 \r\n";
constexpr long long kMarch2026 = 1772353812;  // 2026-03-01 08:30:12 UTC
constexpr long long kMarch2000 = 951899412;   // 2000-03-01 08:30:12 UTC

// A year just outside the build's own window, which a run that sets no window counts as damaged,
// within the years the system date holds (1980-2099); 0 for a window of all of them.
constexpr int kOutsideTheBuildsWindow =
    YEARKEEP_LAST_VALID_YEAR < 2099    ? YEARKEEP_LAST_VALID_YEAR + 1
    : YEARKEEP_FIRST_VALID_YEAR > 1980 ? YEARKEEP_FIRST_VALID_YEAR - 1
                                       : 0;

// 1 March of `year`, 08:30:12 UTC.
long long marchFirstOf(int year) {
    // tm_year counts from 1900 and tm_mon from 0, so 1 March 2026 is 126 and 2. timegm reads the
    // fields as UTC whatever the time zone of the test process, which gives 1772353812 for 2026,
    // the value of kMarch2026.
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = 2;
    date.tm_mday = 1;
    date.tm_hour = 8;
    date.tm_min = 30;
    date.tm_sec = 12;
    return static_cast<long long>(timegm(&date));
}

// Runs the command with the RTC and the system clock on the same second, so that a test varies
// only the arguments, the environment and the year. The state folder always comes first, ahead of
// the test's own arguments.
class ValidYearsCommand : public posix_testing::StateFolderTest {
  protected:
    // With the clocks on 1 March of `year`.
    RunOutcome run(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {}, int year = 2026) {
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir()};
        given.arguments.insert(given.arguments.end(), arguments.begin(), arguments.end());
        given.environment = environment;
        // The text and the number below must name the same second, or the two clocks would
        // disagree before the run starts.
        given.clocks.rtcTime = std::to_string(year) + "-03-01 08:30:12";
        given.clocks.now = marchFirstOf(year);
        return posix_testing::runYearkeep(folder.path(), given);
    }
};

TEST_F(ValidYearsCommand, AWindowFromAnyOfItsThreePlacesMakesTodaysClockValid) {
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    };
    // Where two places set a window, the losing one is 1999-2020, which leaves out 2026: the run
    // passes only if the right one wins. Together the cases put the tail above the option and the
    // option above the environment. The tail is also tried in lower case and joined to /Q.
    const Case cases[] = {
        {"option", {"--valid-years", "2021-2099", "/Q"}, {}},
        {"option=", {"--valid-years=2021-2099", "/Q"}, {}},
        {"environment", {"/Q"}, {"YEARKEEP_VALID_YEARS=2021-2099"}},
        {"option over environment",
         {"--valid-years", "2021-2099", "/Q"},
         {"YEARKEEP_VALID_YEARS=1999-2020"}},
        {"tail", {"/Q", "/Y:2021-2099"}, {}},
        {"tail over option", {"--valid-years", "1999-2020", "/Q/y:2021-2099"}, {}},
        {"a year the kernel keeps but DOS does not", {"/Q", "--valid-years", "1975-2099"}, {}},
        {"the same on the tail", {"/Q", "/Y:1970-2099"}, {}},
    };
    for (const Case& c : cases) {
        // Each case must write the record itself; one left by the case before would satisfy the
        // check of the bytes below. For the first case there is nothing to remove, so the result
        // is ignored.
        std::remove(statePath().c_str());
        // With no record: the first run with the clock set right is valid at once.
        const RunOutcome outcome = run(c.arguments, c.environment);
        EXPECT_EQ(outcome.status, 0) << c.name << outcome.errors;
        EXPECT_EQ(outcome.output, std::string(kTitle) + kOkLine) << c.name;
        EXPECT_EQ(readFileBytes(statePath()), kRecord2026) << c.name;
        // An empty log shows that the valid year left both clocks unset.
        EXPECT_EQ(outcome.clockLog, "") << c.name;
    }
}

// The build's own window, whichever the build sets: today's clock just outside it, and a record
// of today.
TEST_F(ValidYearsCommand, WithoutAWindowTodaysClockIsARepairAndTheHelpNamesTheDefault) {
    // A window of 1980-2099 makes the constant 0, which is no year to set the clocks to.
    if (kOutsideTheBuildsWindow == 0) {
        GTEST_SKIP() << "the build's window 1980-2099 leaves no damaged year to repair";
    }
    const std::string year = std::to_string(kOutsideTheBuildsWindow);
    // The record carries the clock's own year, so the repair changes nothing in the date. With a
    // last valid year of 2050, for example, the message reads from 3/ 1/2051 to 3/ 1/2051, and its
    // presence alone shows that the year counted as damaged.
    writeFileBytes(statePath(), " " + year + " , 3 , 1 , 8 , 30 , 12 \r\n");
    // The name with an equals sign and nothing after it must lead to the same repair as the bare
    // name.
    for (const char* unset : {"YEARKEEP_VALID_YEARS", "YEARKEEP_VALID_YEARS="}) {
        const RunOutcome quiet = run({"/Q"}, {unset}, kOutsideTheBuildsWindow);
        EXPECT_EQ(quiet.status, 0) << quiet.errors;
        EXPECT_TRUE(
            contains(quiet.output, "RTC date changed from  3/ 1/" + year + " to  3/ 1/" + year))
            << "an empty variable counts as unset: " << quiet.output;
    }

    // Without /Q the help text is printed, and it names the window in force. The status is not
    // checked, since whether 2026 lies in the default window depends on the build.
    const RunOutcome full = run({}, {"YEARKEEP_VALID_YEARS"});
    const std::string window =
        std::to_string(YEARKEEP_FIRST_VALID_YEAR) + "-" + std::to_string(YEARKEEP_LAST_VALID_YEAR);
    EXPECT_TRUE(contains(
        full.output,
        "\r\nYears outside " + window + " count as damaged and are repaired from the record.\r\n"))
        << full.output;
    // The same sentence must follow a window that was set, not repeat the build's default.
    const RunOutcome set = run({"--valid-years", "2021-2099"});
    EXPECT_TRUE(contains(set.output,
                         "\r\nYears outside 2021-2099 count as damaged and are repaired from "
                         "the record.\r\n"))
        << set.output;
}

// The year 2000 is a date both clocks can hold, and only the window 2021-2099 makes it damaged.
// The repair takes 2026 from the record and keeps the month, day and time.
TEST_F(ValidYearsCommand, ABatterysYear2000IsRepairedFromTheRecord) {
    writeFileBytes(statePath(), kRecord2026);
    YearkeepRun given;
    given.arguments = {"--state-dir", stateDir(), "--valid-years", "2021-2099", "/Q"};
    given.clocks.rtcTime = "2000-03-01 08:30:12";
    given.clocks.now = kMarch2000;
    const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.output,
              std::string(kTitle) +
                  "yearkeep: RTC date changed from  3/ 1/2000 to  3/ 1/2026 [MM/DD/YYYY]\r\n"
                  "yearkeep: system clock changed from 03-01-2000 to 03-01-2026 [MM-DD-YYYY]\r\n");
    // The repaired clock stands at the very second of the record, so the record's bytes are the
    // same after the run.
    EXPECT_EQ(readFileBytes(statePath()), kRecord2026);
    // The whole log is compared, which fixes the order too: the RTC is set first, then the system
    // clock, each once and to the same second.
    EXPECT_EQ(outcome.clockLog,
              "rtc-set 2026-03-01 08:30:12\nclock_settime " + std::to_string(kMarch2026) + " 0\n");
}

TEST_F(ValidYearsCommand, ABadValueIsAUsageErrorAndABadTailWindowEndsTheRunTouchingNothing) {
    // The status of a usage error, whatever the command gives for one.
    const int usageStatus = run({"--state-dir"}).status;
    // If the status were 0, the comparisons below would accept runs that succeeded.
    ASSERT_NE(usageStatus, 0);
    // Each entry breaks one rule: no last year, two-digit years, a trailing space, first after
    // last, a year before 1970, a year after 2099, and no value at all.
    const std::vector<std::vector<std::string>> usageErrors = {
        {"--valid-years", "2021"},
        {"--valid-years", "21-99"},
        {"--valid-years", "2021-2099 "},
        {"--valid-years=2099-2021"},
        {"--valid-years", "1969-2020"},
        {"--valid-years", "2021-2100"},
        {"--valid-years"},
    };
    for (const std::vector<std::string>& arguments : usageErrors) {
        const RunOutcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, usageStatus) << arguments.back();
        EXPECT_TRUE(contains(outcome.errors, "--valid-years")) << outcome.errors;
        // The complaint goes to the error stream alone, and no record is written, so the value is
        // refused before the run does its work.
        EXPECT_EQ(outcome.output, "") << arguments.back();
        EXPECT_FALSE(fileExists(statePath())) << arguments.back();
    }
    // A reversed window in the variable gives the same status as one in the option, while the tail
    // below has a status of its own.
    const RunOutcome environment = run({"/Q"}, {"YEARKEEP_VALID_YEARS=2020-2019"});
    EXPECT_EQ(environment.status, usageStatus);
    EXPECT_FALSE(fileExists(statePath()));

    struct TailCase {
        std::string tail;
        std::string message;
    };
    // Here the message is the entire standard output: not even the title comes before it, so the
    // tail's window is checked before anything is printed.
    const TailCase tails[] = {
        {"/Y:2021", "yearkeep: /Y: needs FIRST-LAST, four-digit years\r\n"},
        {"/Y:2099-2021", "yearkeep: valid years: first after last\r\n"},
        {"/Y:1969-2099", "yearkeep: valid years lie within 1970-2099\r\n"},
    };
    for (const TailCase& c : tails) {
        const RunOutcome outcome = run({"/Q", c.tail});
        EXPECT_EQ(outcome.status, 255) << c.tail;
        EXPECT_EQ(outcome.output, c.message) << c.tail;
        EXPECT_FALSE(fileExists(statePath())) << c.tail;
        // Neither clock is set, although both stand at a date the run could have worked with.
        EXPECT_EQ(outcome.clockLog, "") << c.tail;
    }
}

TEST_F(ValidYearsCommand, HelpNamesTheOptionAndItsVariable) {
    // The help must name each of the three places where a window can be set.
    const RunOutcome outcome = run({"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(contains(outcome.output, "--valid-years")) << outcome.output;
    EXPECT_TRUE(contains(outcome.output, "YEARKEEP_VALID_YEARS")) << outcome.output;
    EXPECT_TRUE(contains(outcome.output, "/Y:")) << outcome.output;
}

}  // namespace
}  // namespace posix_testing
