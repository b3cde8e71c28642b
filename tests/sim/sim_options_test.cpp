/*
 * Runs the simulator as a command and judges it by its exit status, its error output and the
 * report it gives. The tests are mostly tables in which a row pairs command-line arguments with
 * what must come out. Arguments before "--" set up the simulated machine, and those after it
 * become the command tail of the program under test. A null report means that the program was
 * never started, so tests that read report fields first make sure that the run got that far.
 */
#include <gtest/gtest.h>

#include "tests/support/sim_command.h"
#include "tests/support/temp_drive.h"

using testing_support::runSimCommand;

TEST(SimUsage, MalformedValuesAreUsageErrorsThatNameTheOption) {
    // The last row is about length: 126 characters and the leading blank make a tail of 127, one
    // more than DOS allows. No option is at fault there, so the message has to name the limit
    // instead.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--bogus"}, "--bogus"},
        {{"--rtc", "2005-13"}, "--rtc"},
        {{"--rtc", "12005-01-01"}, "--rtc"},
        {{"--rtc-time", "8:30"}, "--rtc-time"},
        {{"--rtc-bytes", "20,94,1"}, "--rtc-bytes"},
        {{"--rtc-bytes", "20,94,01"}, "--rtc-bytes"},
        {{"--rtc-bytes", "G0,94,01,15"}, "--rtc-bytes"},
        {{"--dos-date", "02-29-2001"}, "--dos-date"},
        {{"--dos-date", "01-01-1979"}, "--dos-date"},
        {{"--dos-version", "6.2"}, "--dos-version"},
        {{"--drive-c", "/nonexistent/folder"}, "--drive-c"},
        {{"--fault", "melted"}, "--fault"},
        {{"--screen", "80x1"}, "--screen"},
        {{"--cursor", "26,1"}, "--cursor"},
        {{"--type-ahead", "CTRL-BREAK"}, "--type-ahead"},
        {{"--keys", "ESC,NOSUCHKEY"}, "--keys"},
        {{"--break-at", "0"}, "--break-at"},
        {{"--stdin", "/nonexistent/file"}, "--stdin"},
        {{"--", std::string(126, 'x')}, "126"},
    };
    for (const auto& [arguments, named] : rows) {
        const testing_support::SimCommandResult result = runSimCommand(arguments);
        EXPECT_EQ(result.exitStatus, 2) << arguments.front();
        EXPECT_NE(result.errorOutput.find(named), std::string::npos)
            << arguments.front() << ": " << result.errorOutput;
        EXPECT_TRUE(result.report.is_null()) << "a usage error never starts the program";
    }
}

// The other side of the limit in the table above, one character shorter. The status is that of a
// completed run, so the program itself must also end normally with this tail.
TEST(SimUsage, TheLongestTailDosAllowsIsAccepted) {
    testing_support::TempDrive drive;
    // The joined tail gains a leading blank: 125 characters of argument make 126.
    const testing_support::SimCommandResult result = runSimCommand(
        {"--rtc", "2005-06-15", "--drive-c", drive.path().string(), "--", std::string(125, 'q')});
    EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
}

TEST(SimDefaults, DosDateFollowsTheDecodedClockWhenItIsARealDate) {
    // DOS dates start in 1980, so a real date in 1979 falls back to 01-01-1980 just as 29 February
    // 2001 does. Bytes that are not BCD still count when they decode to a real date, high digit
    // times ten plus low digit: 0Ah gives 10 and 1Fh gives 10 + 15 = 25, hence 01-25-2010.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--rtc", "2005-06-15"}, "06-15-2005"},
        {{"--rtc", "2094-01-15"}, "01-15-2094"},
        {{"--rtc", "2001-02-29"}, "01-01-1980"},
        {{"--rtc", "1979-12-31"}, "01-01-1980"},
        {{"--rtc-bytes", "20,0A,01,1F"}, "01-25-2010"},
        {{"--rtc", "2005-06-15", "--rtc-frozen"}, "01-01-1980"},
    };
    for (const auto& [arguments, dosDate] : rows) {
        std::vector<std::string> withExit = arguments;
        withExit.insert(withExit.end(), {"--dos-version", "1.00"});
        const testing_support::SimCommandResult result = runSimCommand(withExit);
        // Only the presence of a report is required; the exit status of these runs is not checked.
        ASSERT_FALSE(result.report.is_null()) << result.errorOutput;
        EXPECT_EQ(result.report["dosDate"], dosDate) << arguments[1];
    }
}

TEST(SimMachineOptions, DosWritesClockMakesADosThatWritesTheDatesItAccepts) {
    // The repair of a leap day that DOS showed as 28 February: a DOS apart from the clock keeps
    // its own day and leaves the repaired clock alone; a DOS that writes its clock takes the
    // repaired clock's date, so that its own write keeps the repair.
    struct Row {
        std::vector<std::string> options;
        std::string dosDate;
        std::vector<int> clockDate;  // century, year, month, day (as integers of BCD bytes)
    };
    // Both rows expect the same clock bytes and differ only in the DOS date. The report holds
    // plain integers, so 29 February appears as 0x29, which is 41, and not as 29.
    const Row rows[] = {
        {{}, "02-28-2024", {0x20, 0x24, 0x02, 0x29}},
        {{"--dos-writes-clock"}, "02-29-2024", {0x20, 0x24, 0x02, 0x29}},
    };
    for (const Row& row : rows) {
        testing_support::TempDrive drive;
        drive.writeStateFile(" 2024 , 1 , 10 , 8 , 0 , 0 \r\n");
        // 2094 is no leap year, so the clock's 29 February does not exist and DOS stands at the
        // 28th. Seventy years earlier, in the year of the saved record, 2024, that day is real.
        std::vector<std::string> arguments = {"--rtc",      "2094-02-29", "--dos-date",
                                              "02-28-2094", "--drive-c",  drive.path().string()};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        // "--" has to come after the row's own options, because what follows it goes to the
        // program.
        arguments.insert(arguments.end(), {"--", "/Q"});
        const testing_support::SimCommandResult result = runSimCommand(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.errorOutput;
        EXPECT_EQ(result.report["dosDate"], row.dosDate);
        for (std::size_t i = 0; i < row.clockDate.size(); ++i) {
            EXPECT_EQ(result.report["rtcBytes"][i], row.clockDate[i]) << i;
        }
    }
}
