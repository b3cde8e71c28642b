/*
 * Checks a clock-repair run on a simulated PC, from option parsing to what the run leaves on
 * screen, standard output, disk and clock. Small tables test the quiet-option parser, the help
 * lines and the year window directly. The run tests fill a config, start the simulator and compare
 * its result with text built by the helpers below. Each of those runs gets its own temporary drive
 * as C:, so a state file from one cannot reach the next.
 */
#include "driver/run_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/help_text.h"
#include "driver/year_window.h"
#include "platform/build_valid_years.h"
#include "platform/sim/sim_run.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_drive.h"

using testing_support::pinnedConfig;
using testing_support::redirectedConfig;
using testing_support::TempDrive;

namespace {

// Copies by the view's stated length, so the result does not depend on a terminating NUL.
std::string text(TextView view) {
    return std::string(view.data, std::size_t(view.length));
}

const std::string kTitle =
    "YEARKEEP.EXE: RTC YEAR Adjustment (eg, for Award BIOS 4.50G, etc)  --  Ver 1.4";
const std::string kOkLine = "YEARKEEP.EXE: RTC YEAR was OK; no adjustment attempted.";

// The help lines as a run on the simulated PC shows them, with the program's own window.
std::vector<std::string> helpLines() {
    std::vector<std::string> lines;
    for (const TextView& line : kHelpLines) {
        lines.push_back(text(line));
    }
    const std::string window =
        std::to_string(kFirstValidYear) + "-" + std::to_string(kLastValidYear);
    // The window's own length is also the count of characters replaced, which fits because
    // "1999-2020" and the "####-####" mark are both nine long. If the mark is absent from that
    // line, find returns npos and replace throws.
    lines[kWindowHelpLine].replace(lines[kWindowHelpLine].find("####-####"), window.size(), window);
    return lines;
}

// Screen rows come back 80 characters wide, filled with spaces. The line must not exceed 80,
// because the unsigned subtraction would wrap to a huge count.
std::string padded(const std::string& line) {
    return line + std::string(80 - line.size(), ' ');
}

}  // namespace

TEST(QuietOption, FoundWhereverTheTwoCharactersStandBeforeTheFirstCrOrNul) {
    // The slash must directly precede Q or q, with nothing required around the pair. The row built
    // with an explicit length of 6 keeps its embedded NUL, which puts "/Q" behind the end mark.
    // 0xF1 is 'q' with the high bit set, so a match that dropped that bit would fail here.
    const std::pair<std::string, bool> rows[] = {
        {"/Q", true},    {"/q", true},      {" X/QY", true},  {" /QUIET", true},
        {" A:/Q", true}, {"   /q  ", true}, {" / Q", false},  {" -Q", false},
        {" Q/", false},  {"", false},       {" \r/Q", false}, {std::string(" ab\0/Q", 6), false},
        {"\t/Q", true},  {"/\xF1", false},  {"/\x91", false}, {"x\r /Q", false},
    };
    for (const auto& [tail, quiet] : rows) {
        const TextView view{tail.data(), static_cast<int16_t>(tail.size())};
        EXPECT_EQ(isQuietCommandLine(view), quiet) << "tail '" << tail << "'";
    }
}

TEST(HelpText, FifteenLinesNoneLongerThan79AndLine13NamesTheSupportAddress) {
    for (const TextView& line : kHelpLines) {
        EXPECT_LE(line.length, 79) << text(line);
    }
    EXPECT_EQ(text(kHelpLines[12]),
              "If you have problems, please send details to: " + text(kSupportAddress) + ".");
    // 64 spaces and 15 characters of text make 79, exactly the limit checked above.
    EXPECT_EQ(text(kHelpLines[13]), std::string(64, ' ') + "Best of Luck !.");
    EXPECT_EQ(kTitleText.length + ProgramLabel.length, 78);
}

TEST(YearWindow, BoundsAreInclusive) {
    // Both edges are tested from inside and outside. 16665 is what the bytes FF FF decode to: 15 *
    // 10 + 15 = 165 for each, then 165 * 100 + 165.
    const std::pair<int16_t, bool> rows[] = {{1998, false},  {1999, true},  {2000, true},
                                             {2020, true},   {2021, false}, {0, false},
                                             {16665, false}, {-1, false}};
    for (const auto& [year, valid] : rows) {
        EXPECT_EQ(isYearValid(year, YearWindow{kFirstValidYear, kLastValidYear}), valid) << year;
    }
}

TEST(ValidRun, ClearsTheScreenAndWritesSeventeenLinesAndTheRecord) {
    TempDrive drive;
    sim::SimConfig config = pinnedConfig();
    config.driveC = drive.path();
    // Leftover text shows whether the clear happened: the loop below expects blanks in every row
    // after the last written line.
    config.screenLines = {"old text on row 1"};
    const sim::SimResult result = sim::runSimulated(config);
    ASSERT_EQ(result.exitStatus, 0);
    std::vector<std::string> expected = {kTitle};
    for (const std::string& line : helpLines()) {
        expected.push_back(line);
    }
    expected.push_back(kOkLine);
    // One title, fifteen help lines and one OK line.
    ASSERT_EQ(expected.size(), 17u);
    for (std::size_t row = 0; row < 25; ++row) {
        const std::string want = row < expected.size() ? expected[row] : "";
        EXPECT_EQ(result.screen[row], padded(want)) << "row " << row + 1;
    }
    EXPECT_EQ(result.stateFile, " 2005 , 6 , 15 , 8 , 30 , 12 \r\n");
    EXPECT_TRUE(result.dosDateSets.empty());
    EXPECT_EQ(result.rtcCalls.size(), 2u) << "the valid path never writes the clock";
}

TEST(ValidRun, QuietKeepsTheScreenAndAddsTwoLines) {
    TempDrive drive;
    sim::SimConfig config = pinnedConfig();
    config.driveC = drive.path();
    config.commandTail = " /Q";
    config.screenLines = {"C:\\>AUTOEXEC", "line two"};
    // Rows count from 1, so output starts right below the two existing lines.
    config.cursorRow = 3;
    const sim::SimResult result = sim::runSimulated(config);
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(sim::screenText(result),
              "C:\\>AUTOEXEC\nline two\n" + kTitle + "\n" + kOkLine + "\n");
}

TEST(ValidRun, RedirectedOutputHoldsTheSameLinesWithCrLf) {
    TempDrive drive;
    sim::SimConfig config = redirectedConfig();
    config.driveC = drive.path();
    const sim::SimResult result = sim::runSimulated(config);
    ASSERT_EQ(result.exitStatus, 0);
    std::string expected = kTitle + "\r\n";
    for (const std::string& line : helpLines()) {
        expected += line + "\r\n";
    }
    expected += kOkLine + "\r\n";
    EXPECT_EQ(result.stdoutBytes, expected);
    EXPECT_EQ(sim::screenText(result), "") << "the screen is cleared but gets no text";
}

TEST(YearCheck, DamagedOrUndecodableYearsTakeTheRepairPath) {
    // Bytes that are not valid BCD decode by plain arithmetic and are never rejected.
    struct Row {
        // Century, year, month and day, as raw clock bytes.
        std::array<uint8_t, 4> date;
        bool valid;
        std::string record;
    };
    // Each byte decodes as high digit * 10 + low digit. 0x0A gives 10, hence 2010; 0x9A gives 100,
    // so 1900 + 100 = 2000 is inside the window; month 0x1F gives 25 and is still recorded, since
    // only the year is judged.
    const Row rows[] = {
        {{0x19, 0x98, 0x06, 0x15}, false, ""},
        {{0x20, 0x21, 0x06, 0x15}, false, ""},
        {{0xFF, 0xFF, 0x06, 0x15}, false, ""},
        {{0x19, 0x99, 0x06, 0x15}, true, " 1999 , 6 , 15 , 8 , 30 , 12 \r\n"},
        {{0x20, 0x0A, 0x06, 0x15}, true, " 2010 , 6 , 15 , 8 , 30 , 12 \r\n"},
        {{0x19, 0x9A, 0x1F, 0x15}, true, " 2000 , 25 , 15 , 8 , 30 , 12 \r\n"},
    };
    for (const Row& row : rows) {
        TempDrive drive;
        sim::SimConfig config = redirectedConfig();
        config.driveC = drive.path();
        config.stdinBytes = std::string();  // the repair path's wait ends at once
        // Overwrites just the first four clock bytes; the time keeps the config's 08:30:12, which
        // the expected records contain.
        std::copy(row.date.begin(), row.date.end(), config.rtcBytes.begin());
        const sim::SimResult result = sim::runSimulated(config);
        const bool okLine = result.stdoutBytes.find(kOkLine) != std::string::npos;
        EXPECT_EQ(okLine, row.valid) << int(row.date[0]) << "/" << int(row.date[1]);
        if (row.valid) {
            EXPECT_EQ(result.stateFile, row.record);
        }
    }
}

TEST(BreakChecks, OneBeforeEveryStepOfTheRun) {
    // Before the quiet test, the screen clear, each of the 2 title pieces and the 15 help lines,
    // the two clock reads, the DOS date capture, the year check, the save and the 2 pieces of
    // the OK line.
    const long fullRun = 1 + 1 + 2 + 15 + 2 + 1 + 1 + 1 + 2;
    // Quiet mode skips the screen clear and the fifteen help lines: 26 checks become 10.
    const long quietRun = fullRun - 1 - 15;
    for (const bool quiet : {false, true}) {
        TempDrive drive;
        sim::SimConfig config = pinnedConfig();
        config.driveC = drive.path();
        config.commandTail = quiet ? " /Q" : "";
        const sim::SimResult result = sim::runSimulated(config);
        EXPECT_EQ(result.calls.checkBreak, quiet ? quietRun : fullRun) << "quiet " << quiet;
    }
}

TEST(BreakChecks, BreakDuringTheHelpLinesEndsAfterTheCurrentStep) {
    TempDrive drive;
    sim::SimConfig config = redirectedConfig();
    config.driveC = drive.path();
    // Check 1 precedes the quiet test, 2 the clear, 3 and 4 the title pieces, 5 and 6 the first
    // two help lines.
    config.breakAt = 7;  // before the third help line
    config.keys = {};
    const sim::SimResult result = sim::runSimulated(config);
    EXPECT_EQ(result.exitStatus, 0);
    std::string expected = kTitle + "\r\n" + helpLines()[0] + "\r\n" + helpLines()[1] + "\r\n";
    EXPECT_EQ(result.stdoutBytes, expected + "*Break*");
    EXPECT_EQ(result.stateFile, std::nullopt) << "nothing is written after a break";
    // The clock reads come after the help lines, so this break ends the run before either one.
    EXPECT_EQ(result.rtcCalls.size(), 0u);
}
