/*
 * Checks the span of years that YEARKEEP accepts, first as text, then as a pair of limits, then
 * through whole runs of the simulated PC. The first two tests call the reader and the checker
 * directly. The others turn each table row into a simulator configuration, run the program on its
 * own temporary drive and compare output, exit status and, where it matters, the state file, the
 * clock and the DOS date. The helpers keep both ends of a run in step: one loads the clock and DOS
 * date, another spells the line the program should save for that same moment.
 */
#include "driver/year_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "driver/help_text.h"
#include "platform/sim/sim_run.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_drive.h"

using testing_support::pinnedConfig;
using testing_support::redirectedConfig;
using testing_support::TempDrive;

namespace {

// Expected texts carry no line end; the tests append CR LF where the program ends a line, so one
// constant serves both redirected output and screen comparisons.
const std::string kTitle =
    "YEARKEEP.EXE: RTC YEAR Adjustment (eg, for Award BIOS 4.50G, etc)  --  Ver 1.4";
const std::string kOkLine = "YEARKEEP.EXE: RTC YEAR was OK; no adjustment attempted.";
const std::string kDefaultWindowLine =
    "Dates outside 1999-2020 are assumed to be invalid; repairs are attempted !.";
// The three refusals match the faults of the direct tests: this one goes with notTwoYears, the
// next two with firstAfterLast and outsideSettable.
const std::string kBadShape = "YEARKEEP.EXE: /Y: needs FIRST-LAST, four-digit years";
const std::string kFirstAfterLast = "YEARKEEP.EXE: valid years: first after last";
const std::string kOutside = "YEARKEEP.EXE: valid years lie within 1980-2099";

// Copies by the view's length, so the characters need no terminating NUL.
std::string text(TextView view) {
    return std::string(view.data, std::size_t(view.length));
}

// The view borrows the string's characters, so the string must outlive it; a temporary may be
// passed only within the same full expression. The length is held in 16 bits, which limits the
// text to 32767 characters.
TextView viewOf(const std::string& tail) {
    return TextView{tail.data(), static_cast<int16_t>(tail.size())};
}

// A clock of the day at 08:30:12, and DOS showing the same date (2099 for a later year, which
// DOS cannot hold).
void setClock(sim::SimConfig& config, int year, int month, int day) {
    // Packs two decimal digits into one byte, tens in the high half: 94 becomes 9 * 16 + 4 = 0x94.
    // The value must lie within 0 to 99, which is why the year is split into century and remainder
    // before the call.
    const auto bcd = [](int value) { return static_cast<uint8_t>((value / 10) * 16 + value % 10); };
    // The order is century, year, month, day, hour, minute, second. The time is written directly
    // as BCD, so 0x30 means 30 minutes. The year 2100 gives 0x21, 0x00.
    config.rtcBytes = {bcd(year / 100), bcd(year % 100), bcd(month), bcd(day), 0x08, 0x30, 0x12};
    // With the clock in 2100, DOS starts at 2099, which is why the row for 2100 expects the two
    // change lines to name different old years.
    config.dosDate = SystemDate{static_cast<int16_t>(std::min(year, 2099)),
                                static_cast<int16_t>(month), static_cast<int16_t>(day)};
}

// Reverses the packing for the first two bytes: 0x20 and 0x26 give 20 * 100 + 26 = 2026.
int clockYear(const sim::SimResult& result) {
    const auto decimal = [](uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 15); };
    return decimal(result.rtcBytes[0]) * 100 + decimal(result.rtcBytes[1]);
}

// The line as the program saves it, numbers unpadded and with a blank before the CR LF. Its time
// is fixed at 8, 30, 12 and must be changed together with the time bytes in setClock, or the
// expected files no longer match.
std::string record(int year, int month, int day) {
    return " " + std::to_string(year) + " , " + std::to_string(month) + " , " +
           std::to_string(day) + " , 8 , 30 , 12 \r\n";
}

}  // namespace

TEST(YearWindowText, TwoFourDigitYearsJoinedByAHyphen) {
    struct Row {
        std::string text;
        WindowFault fault;
        // Compared only when the fault is none; the refused rows leave it empty.
        YearWindow window;
    };
    // What follows the second year decides: the end of the text, a blank, a slash, CR or NUL ends
    // it, while a further digit, letter or hyphen spoils it. The row with an embedded NUL passes
    // its length, 9 + 1 + 1 = 11, because a plain literal would stop at the NUL and never test the
    // character behind it.
    const Row rows[] = {
        {"2021-2099", WindowFault::none, {2021, 2099}},
        {"1999-2020", WindowFault::none, {1999, 2020}},
        {"2021-2099 /Q", WindowFault::none, {2021, 2099}},
        {"2021-2099/Q", WindowFault::none, {2021, 2099}},
        {"2021-2099\r", WindowFault::none, {2021, 2099}},
        {std::string("2021-2099\0x", 11), WindowFault::none, {2021, 2099}},
        {"2099-2021", WindowFault::none, {2099, 2021}},  // read here, refused by the check
        {"", WindowFault::notTwoYears, {}},
        {"2021", WindowFault::notTwoYears, {}},
        {"2021-", WindowFault::notTwoYears, {}},
        {"2021-209", WindowFault::notTwoYears, {}},
        {"2021-209 ", WindowFault::notTwoYears, {}},
        {"2021-20999", WindowFault::notTwoYears, {}},
        {"2021-2099x", WindowFault::notTwoYears, {}},
        {"2021-2099-", WindowFault::notTwoYears, {}},
        {"21-99", WindowFault::notTwoYears, {}},
        {"2021_2099", WindowFault::notTwoYears, {}},
        {"2021 2099", WindowFault::notTwoYears, {}},
        {"+021-2099", WindowFault::notTwoYears, {}},
        {"2021--099", WindowFault::notTwoYears, {}},
        {"20a1-2099", WindowFault::notTwoYears, {}},
        {"2021-2O99", WindowFault::notTwoYears, {}},
    };
    for (const Row& row : rows) {
        // Starts from zeros in each row, so a year left over from the row before cannot satisfy
        // the comparison.
        YearWindow window{0, 0};
        EXPECT_EQ(readYearWindow(viewOf(row.text), window), row.fault) << "'" << row.text << "'";
        if (row.fault == WindowFault::none) {
            EXPECT_EQ(window.first, row.window.first) << row.text;
            EXPECT_EQ(window.last, row.window.last) << row.text;
        }
    }
}

TEST(YearWindowCheck, BothYearsWithinWhatDosKeepsAndTheFirstNotAfterTheLast) {
    // The simulated PC holds what DOS holds: 1980 to 2099.
    sim::resetMachine(pinnedConfig());
    struct Row {
        YearWindow window;
        WindowFault fault;
    };
    // Both limits are inclusive, and a window of a single year is valid. Each refused row breaks
    // just one of the two rules, so the table does not settle which fault is reported when both
    // are broken.
    const Row rows[] = {
        {{1980, 2099}, WindowFault::none},
        {{2021, 2021}, WindowFault::none},
        {{1999, 2020}, WindowFault::none},
        {{1979, 2020}, WindowFault::outsideSettable},
        {{2021, 2100}, WindowFault::outsideSettable},
        {{1970, 1975}, WindowFault::outsideSettable},
        {{2021, 2020}, WindowFault::firstAfterLast},
        {{2099, 1980}, WindowFault::firstAfterLast},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(checkYearWindow(row.window), row.fault)
            << row.window.first << "-" << row.window.last;
    }
}

TEST(YearWindowRun, TheSettingDecidesTheYearCheckAndNothingElse) {
    // A run in a year after 2020, with and without the window set on the command tail. Every
    // run is quiet, its output redirected, so that the rows compare whole outputs.
    struct Row {
        std::string name;
        // Handed over exactly as written, leading blank included.
        std::string tail;
        int year, month, day;               // the clock and the DOS date
        std::optional<std::string> before;  // C:\YEARKEEP.DAT before the run
        std::string output;                 // after the title line
        std::optional<std::string> after;   // C:\YEARKEEP.DAT after the run
        int clockYear;                      // the year the clock holds afterwards
    };
    // The record most rows start from. Its month matters for repairs: January 15 is only one month
    // before February, so a clock in 2094 is put back to 2026, the record's own year.
    const std::string stored = record(2026, 2, 20);
    // Compare the repairs. With the record of December 28, 2026, a January clock has passed a new
    // year, so 2100 becomes 2027. In the first row the inferred year equals the clock's, so the
    // clock line names the same date twice and no DOS line follows, as DOS already shows that
    // date. A year of 2000 passes under the default 1999-2020 but is repaired under 2021-2099.
    const Row rows[] = {
        {"default: 2026 is a repair to the same date", " /Q", 2026, 3, 1, stored,
         "YEARKEEP.EXE: RTC date changed from  3/ 1/2026 to  3/ 1/2026 [MM/DD/YYYY]\r\n",
         record(2026, 3, 1), 2026},
        {"default: 2026 without a record is the dead end of the instructions", " /Q", 2026, 3, 1,
         std::nullopt,
         "YEARKEEP.EXE: C:\\YEARKEEP.DAT file missing. Please perform the following steps:\r\n"
         "  1. Press ESC to exit this program.\r\n"
         "  2. Then ensure that the computers DATE and TIME are set correctly.\r\n"
         "  3. Then re-run this program manually.\r\n[Press ESC now] ",
         std::nullopt, 2026},
        {"default: a battery's 2000 is taken as valid", " /Q", 2000, 1, 1, stored, kOkLine + "\r\n",
         record(2000, 1, 1), 2000},
        {"set: 2026 is valid and recorded", " /Q /Y:2021-2099", 2026, 3, 1, stored,
         kOkLine + "\r\n", record(2026, 3, 1), 2026},
        {"set: the first run with the clock right is valid at once", " /Q /Y:2021-2099", 2026, 3, 1,
         std::nullopt, kOkLine + "\r\n", record(2026, 3, 1), 2026},
        {"set: a battery's 2000 is repaired from the 2026 record", " /Q /Y:2021-2099", 2000, 3, 1,
         stored,
         "YEARKEEP.EXE: RTC date changed from  3/ 1/2000 to  3/ 1/2026 [MM/DD/YYYY]\r\n"
         "YEARKEEP.EXE: DOS date changed from 03-01-2000 to 03-01-2026 [MM-DD-YYYY]\r\n",
         record(2026, 3, 1), 2026},
        {"set: 2100 is repaired", " /Q /Y:2021-2099", 2100, 1, 15, record(2026, 12, 28),
         "YEARKEEP.EXE: RTC date changed from  1/15/2100 to  1/15/2027 [MM/DD/YYYY]\r\n"
         "YEARKEEP.EXE: DOS date changed from 01-15-2099 to 01-15-2027 [MM-DD-YYYY]\r\n",
         record(2027, 1, 15), 2027},
        // The window says which years are plausible: one that reaches 2094 takes a clock that
        // jumped there as valid, one that ends before it repairs it.
        {"set to 2099: 2094 lies inside the window", " /Q /Y:2021-2099", 2094, 1, 15, stored,
         kOkLine + "\r\n", record(2094, 1, 15), 2094},
        {"set to 2093: 2094 is repaired", " /Q /Y:2021-2093", 2094, 1, 15, stored,
         "YEARKEEP.EXE: RTC date changed from  1/15/2094 to  1/15/2026 [MM/DD/YYYY]\r\n"
         "YEARKEEP.EXE: DOS date changed from 01-15-2094 to 01-15-2026 [MM-DD-YYYY]\r\n",
         record(2026, 1, 15), 2026},
        {"set: either case, anywhere, also inside a longer word", "X/y:2021-2099/QUIET", 2026, 3, 1,
         stored, kOkLine + "\r\n", record(2026, 3, 1), 2026},
        {"set: the first /Y: counts", " /Q /Y:2021-2099 /Y:1999-2020", 2026, 3, 1, stored,
         kOkLine + "\r\n", record(2026, 3, 1), 2026},
        // A /Y that is not followed by a year is no window, mistyped or not.
        {"not set: /Y followed by a letter", " /Q /YES 2021-2099", 2000, 1, 1, stored,
         kOkLine + "\r\n", record(2000, 1, 1), 2000},
        {"not set: /Y at the end of the tail", " /Q /Y", 2000, 1, 1, stored, kOkLine + "\r\n",
         record(2000, 1, 1), 2000},
        {"not set: /Y followed by a blank and a sign", " /Q /Y -2021", 2000, 1, 1, stored,
         kOkLine + "\r\n", record(2000, 1, 1), 2000},
        {"set: a later /Y without its colon is behind the first /Y:",
         " /Q /Y:2021-2099 /Y 1999-2020", 2026, 3, 1, stored, kOkLine + "\r\n", record(2026, 3, 1),
         2026},
        {"not set: /Y: behind the tail's CR", std::string(" /Q\r/Y:2021-2099"), 2000, 1, 1, stored,
         kOkLine + "\r\n", record(2000, 1, 1), 2000},
    };
    for (const Row& row : rows) {
        // A new drive for each row keeps one run's saved record from becoming the next run's
        // input.
        TempDrive drive;
        // No value means that the file does not exist, which is a different start from an empty
        // file.
        if (row.before) {
            drive.writeStateFile(*row.before);
        }
        sim::SimConfig config = redirectedConfig();
        config.driveC = drive.path();
        config.commandTail = row.tail;
        config.stdinBytes = std::string();  // the instructions' wait ends at once
        setClock(config, row.year, row.month, row.day);
        const sim::SimResult result = sim::runSimulated(config);
        EXPECT_EQ(result.exitStatus, 0) << row.name;
        EXPECT_EQ(result.stdoutBytes, kTitle + "\r\n" + row.output) << row.name;
        // Both sides may be without a value, so this also checks that the run on the missing-file
        // path creates no file.
        EXPECT_EQ(result.stateFile, row.after) << row.name;
        EXPECT_EQ(clockYear(result), row.clockYear) << row.name;
        // DOS must end on the same year as the clock, even where the two started apart, as in the
        // row for 2100.
        EXPECT_EQ(result.dosDate.year, row.clockYear) << row.name;
    }
}

// Shows the precedence: a window on the command tail beats the platform's default, which in turn
// replaces 1999-2020. The tails leave out /Q, since a quiet run prints no help.
TEST(YearWindowRun, HelpLineTenNamesTheWindow) {
    struct Row {
        std::string tail;
        std::optional<YearWindow> platformDefault;
        std::string line;
    };
    const Row rows[] = {
        {"", std::nullopt, kDefaultWindowLine},
        {" /Y:2021-2099", std::nullopt,
         "Dates outside 2021-2099 are assumed to be invalid; repairs are attempted !."},
        {" /y:1980-1980", std::nullopt,
         "Dates outside 1980-1980 are assumed to be invalid; repairs are attempted !."},
        {"", YearWindow{2021, 2099},
         "Dates outside 2021-2099 are assumed to be invalid; repairs are attempted !."},
        {" /Y:2030-2040", YearWindow{2021, 2099},
         "Dates outside 2030-2040 are assumed to be invalid; repairs are attempted !."},
    };
    for (const Row& row : rows) {
        TempDrive drive;
        sim::SimConfig config = redirectedConfig();
        config.driveC = drive.path();
        config.commandTail = row.tail;
        config.stdinBytes = std::string();
        if (row.platformDefault) {
            config.defaultValidYears = *row.platformDefault;
        }
        const sim::SimResult result = sim::runSimulated(config);
        // Stops at the first failed run, where comparing the help text would add nothing.
        ASSERT_EQ(result.exitStatus, 0) << row.tail;
        std::string expected = kTitle + "\r\n";
        for (int line = 0; line < kHelpLineCount; ++line) {
            // Index 9 is the tenth line. Its expected text comes from the row, the other lines
            // from the program's own table, so rewording those needs no change here.
            expected += (line == 9 ? row.line : text(kHelpLines[line])) + "\r\n";
        }
        // Compares only the start of the output, since the run goes on after the help. If the
        // output is too short, substr returns what there is and the comparison fails.
        EXPECT_EQ(result.stdoutBytes.substr(0, expected.size()), expected) << row.tail;
    }
}

TEST(YearWindowRun, AWindowTheRunCannotUseEndsItBeforeAnythingIsReadOrWritten) {
    struct Row {
        std::string tail;
        // A platform default is checked like a typed window, so a reversed or unsettable one ends
        // the run even with an empty tail.
        std::optional<YearWindow> platformDefault;
        std::string message;
    };
    // The search stops at the first /Y that counts. A mistyped one ahead of a good /Y: still ends
    // the run, and a usable platform default does not rescue it, whereas /YES is passed over and
    // the search goes on. 0000-9999 reads as two proper years and fails only on the range.
    const Row rows[] = {
        {" /Y:", std::nullopt, kBadShape},
        {" /Y:2021", std::nullopt, kBadShape},
        {" /Q /Y:21-99", std::nullopt, kBadShape},
        {" /Y:2021-2099x", std::nullopt, kBadShape},
        {" /Y:2021-20999 /Q", std::nullopt, kBadShape},
        {" /y:2021/2099", std::nullopt, kBadShape},
        {" /Y:2099-2021", std::nullopt, kFirstAfterLast},
        {" /Q/Y:2021-2020", std::nullopt, kFirstAfterLast},
        {" /Y:1979-2020", std::nullopt, kOutside},
        {" /Y:2021-2100", std::nullopt, kOutside},
        {" /Y:0000-9999", std::nullopt, kOutside},
        {"", YearWindow{2099, 2021}, kFirstAfterLast},
        {" /Q", YearWindow{1970, 2020}, kOutside},
        {" /Y:1970-2020", YearWindow{2021, 2099}, kOutside},
        // A year after /Y without the colon is a window mistyped.
        {" /Y 2021-2093", std::nullopt, kBadShape},
        {" /Q /Y2021-2093", std::nullopt, kBadShape},
        {" /q /y   2021-2093", std::nullopt, kBadShape},
        {" /Y 21-93 /Q", std::nullopt, kBadShape},
        {"X/y2", std::nullopt, kBadShape},
        {" /Y 2021-2093 /Y:2021-2093", std::nullopt, kBadShape},
        {" /YES /Y2021-2093", std::nullopt, kBadShape},
        {" /Y 2021-2093", YearWindow{2021, 2093}, kBadShape},
    };
    for (const Row& row : rows) {
        // Each row runs twice, since the message reaches a file and the screen by different checks
        // below.
        for (const bool redirected : {true, false}) {
            TempDrive drive;
            const std::string stored = record(2026, 2, 20);
            drive.writeStateFile(stored);
            sim::SimConfig config = pinnedConfig();
            config.driveC = drive.path();
            config.commandTail = row.tail;
            config.stdoutRedirected = redirected;
            // One line already stands on the screen and the cursor is on the row below it, so the
            // message must appear directly under the old text.
            config.screenLines = {"C:\\>AUTOEXEC"};
            config.cursorRow = 2;
            // Under the default window this date would be valid and the run would save it over the
            // record. The unchanged file below therefore shows that the run ended early.
            setClock(config, 2000, 1, 1);
            if (row.platformDefault) {
                config.defaultValidYears = *row.platformDefault;
            }
            const sim::SimResult result = sim::runSimulated(config);
            EXPECT_EQ(result.exitStatus, 255) << row.tail;
            if (redirected) {
                // The message is the whole output: not even the title line comes before it.
                EXPECT_EQ(result.stdoutBytes, row.message + "\r\n") << row.tail;
            } else {
                EXPECT_EQ(sim::screenText(result), "C:\\>AUTOEXEC\n" + row.message + "\n")
                    << "the screen is not cleared: " << row.tail;
                EXPECT_EQ(result.calls.waitAnyKey, 0) << "no key prompt: " << row.tail;
            }
            EXPECT_TRUE(result.rtcCalls.empty()) << "the clock is not read: " << row.tail;
            EXPECT_EQ(result.calls.getSystemDate, 0) << "nor the DOS date: " << row.tail;
            // Neither count can be negative, so a sum of zero means no open and no creation.
            EXPECT_EQ(result.calls.fileOpen + result.calls.fileCreate, 0) << row.tail;
            EXPECT_EQ(result.stateFile, stored) << row.tail;
            EXPECT_TRUE(result.dosDateSets.empty()) << row.tail;
        }
    }
}
