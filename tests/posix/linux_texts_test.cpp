// The Linux command's own words, line by line, in every kind of run: its name, the record by its
// path, the system clock, the help about the unit and the settings, the error report without
// the DOS program's module and address (unless --verbose), and the exit status of each end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

constexpr const char* kLinuxTitle =
    "yearkeep: RTC year check and repair  --  version " YEARKEEP_TEST_VERSION "\r\n";
// April differs from the December of the RTC times in the repair cases, so the expected dates show
// which clock the month and day came from.
constexpr long long kApril2026 = 1777284000;  // 2026-04-27 10:00:00 UTC, systemd's build date

// Runs the command against a state folder of its own, with faked clocks and without --journal, so
// the texts are compared without priority prefixes.
class LinuxTexts : public posix_testing::StateFolderTest {
  protected:
    // A null record leaves no file, while an empty string creates a file of no bytes; the cases
    // need both. /Q is not added here, because a run without it prints the help.
    RunOutcome run(const std::vector<std::string>& arguments, const char* rtc, const char* record) {
        // An earlier case of the same test may have left a record in the shared folder.
        std::remove(statePath().c_str());
        if (record != nullptr) {
            writeFileBytes(statePath(), record);
        }
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir()};
        given.arguments.insert(given.arguments.end(), arguments.begin(), arguments.end());
        given.clocks.rtcTime = rtc;
        given.clocks.now = kApril2026;
        given.environment = {"TZ=UTC"};
        return posix_testing::runYearkeep(folder.path(), given);
    }
};

TEST_F(LinuxTexts, EveryKindOfRunSpeaksForTheLinuxCommand) {
    const std::string record = stateDir() + "/YEARKEEP.DAT";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* rtc;
        const char* record;
        int status;
        std::string output;
    };
    // An empty record file counts as no record: status 1 and the three steps to set things right.
    // A file with only some of its values is an error instead, with status 255. The repair takes
    // the year from the record and keeps the RTC's month, day and time.
    const Case cases[] = {
        {"valid",
         {"/Q"},
         "2005-06-15 08:30:12",
         nullptr,
         0,
         "yearkeep: RTC YEAR was OK; no adjustment attempted.\r\n"},
        {"repair",
         {"/Q"},
         "2094-12-27 10:00:04",
         " 2020 , 11 , 1 , 9 , 0 , 0 \r\n",
         0,
         "yearkeep: RTC date changed from 12/27/2094 to 12/27/2020 [MM/DD/YYYY]\r\n"
         "yearkeep: system clock changed from 04-27-2026 to 12-27-2020 [MM-DD-YYYY]\r\n"},
        {"no record",
         {"/Q"},
         "2094-12-27 10:00:04",
         nullptr,
         1,
         "yearkeep: " + record +
             ": no record, year not repaired.\r\n"
             "  1. Set the system clock right (from the network, or with date -s).\r\n"
             "  2. Then set the RTC from it: hwclock --systohc.\r\n"
             "  3. Then record the date: yearkeep --record (see yearkeep(8)).\r\n"},
        {"an empty record",
         {"/Q"},
         "2094-12-27 10:00:04",
         "",
         1,
         "yearkeep: " + record +
             ": no record, year not repaired.\r\n"
             "  1. Set the system clock right (from the network, or with date -s).\r\n"
             "  2. Then set the RTC from it: hwclock --systohc.\r\n"
             "  3. Then record the date: yearkeep --record (see yearkeep(8)).\r\n"},
        {"an error",
         {"/Q"},
         "2094-12-27 10:00:04",
         " 2020 , 11 \r\n",
         255,
         "yearkeep: Input past end of file\r\n"},
        {"a window refused",
         {"/Q", "/Y:2093-2021"},
         "2005-06-15 08:30:12",
         nullptr,
         255,
         "yearkeep: valid years: first after last\r\n"},
    };
    for (const Case& c : cases) {
        const RunOutcome outcome = run(c.arguments, c.rtc, c.record);
        EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.errors;
        // A window the run cannot use ends it before the title.
        const std::string title = c.status == 255 && c.record == nullptr ? "" : kLinuxTitle;
        // Two cases end with 255, but only the refused window has a null record, so the title is
        // still expected before the error about the short record.
        EXPECT_EQ(outcome.output, title + c.output) << c.name;
        // Both streams are searched, since the details of an error go to standard error, which
        // this table does not compare in full.
        EXPECT_FALSE(contains(outcome.output + outcome.errors, "YEARKEEP.EXE")) << c.name;
        EXPECT_FALSE(contains(outcome.output + outcome.errors, "C:\\")) << c.name;
        EXPECT_FALSE(contains(outcome.output + outcome.errors, "DOS")) << c.name;
    }
}

TEST_F(LinuxTexts, TheRepairSaysWhatTheSystemClockWasAndIsNow) {
    // The record's 2026 lies outside the default window of 1999-2020, and the repair uses it all
    // the same: the window judges the RTC's year, here 2094.
    const RunOutcome outcome =
        run({"/Q"}, "2094-12-27 10:00:04", " 2026 , 11 , 1 , 9 , 0 , 0 \r\n");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors,
              "yearkeep: the system clock was 2026-04-27 10:00:00 and is now 2026-12-27 10:00:04, "
              "the RTC's date and time (UTC)\n");
    // The system clock takes the RTC's whole date and time, not only its year.
    EXPECT_EQ(outcome.clockLog, "rtc-set 2026-12-27 10:00:04\nclock_settime 1798365604 0\n");
}

TEST_F(LinuxTexts, TheHelpIsAboutTheUnitTheSettingsAndTheSeeding) {
    // With no /Q among the arguments the run prints its help and ends with status 0.
    const RunOutcome outcome = run({}, "2005-06-15 08:30:12", nullptr);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // Only key phrases are looked for, so the help can be reworded around them, but each phrase
    // has to stay in one piece.
    for (const char* part :
         {"yearkeep.service", "settings file", "yearkeep --record", "hwclock --systohc",
          "Years outside 1999-2020 count as damaged", "Put /Q in the command line"}) {
        EXPECT_TRUE(contains(outcome.output, part)) << part << "\n" << outcome.output;
    }
    for (const char* dos : {"AUTOEXEC", "DATE.", "C:\\", "ESC"}) {
        EXPECT_FALSE(contains(outcome.output, dos)) << dos << "\n" << outcome.output;
    }
}

TEST_F(LinuxTexts, OnlyAVerboseReportNamesTheModuleAndAddress) {
    // The clock and the short record are those of the error case in the table above, where the
    // same message ends after "end of file"; only --verbose differs.
    const RunOutcome verbose = run({"--verbose", "/Q"}, "2094-12-27 10:00:04", " 2020 , 11 \r\n");
    EXPECT_EQ(verbose.status, 255);
    // The expected text stops before the address, so the test does not depend on its value.
    EXPECT_TRUE(
        contains(verbose.output, "yearkeep: Input past end of file in module YEARKEEP at address "))
        << verbose.output;
}

}  // namespace
}  // namespace posix_testing
