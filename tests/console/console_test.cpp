#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/frame.h"
#include "platform/display.h"
#include "tests/support/run_helpers.h"

namespace {

constexpr uint16_t kStartShape = 0x0607;

TextView viewOf(const std::string& text) {
    return TextView{text.data(), static_cast<int16_t>(text.size())};
}

// Row text with its trailing blanks removed.
std::string rowText(int row) {
    const sim::SimMachine& m = sim::machine();
    std::string text;
    for (int column = 1; column <= m.config.columns; ++column) {
        text.push_back(static_cast<char>(sim::cellAt(row, column).character));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A piece whose characters all differ from their neighbours and from a blank.
std::string piece(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

sim::SimConfig screenConfig(int columns, int cursorRow, int cursorColumn) {
    sim::SimConfig config = testing_support::pinnedConfig();
    config.columns = columns;
    config.cursorRow = cursorRow;
    config.cursorColumn = cursorColumn;
    return config;
}

// Where a piece lands follows from the fit test alone; inside it the wrap is deferred to the
// character after a full line. A piece costs one display call per character and one cursor move.
TEST(PrintText, PlacesAWholePieceAndWrapsOnlyPastAFullLine) {
    const struct {
        int columns;
        int startColumn;
        int length;
        int firstRow;
        int firstColumn;
    } rows[] = {
        {80, 41, 45, 2, 1},   // does not fit: starts a new line
        {80, 41, 40, 1, 41},  // fills the line to column 80
        {80, 41, 39, 1, 41}, {80, 2, 80, 2, 1},  {80, 1, 80, 1, 1},
        {80, 1, 100, 1, 1},  // too long for any line: written where it is, wrapping
        {80, 1, 256, 1, 1},  {80, 5, 256, 2, 1}, {80, 81, 1, 2, 1},  // the line is full
        {300, 2, 255, 1, 2},  // wide screen: a piece of 256 never fits, even with room left
        {300, 2, 256, 2, 1},
    };
    for (const auto& row : rows) {
        const std::string text = piece(row.length);
        sim::CallCounts before{};
        const int status =
            testing_support::runStep(screenConfig(row.columns, 1, row.startColumn), [&] {
                before = sim::machine().calls;
                printText(viewOf(text));
            });
        const std::string name = std::to_string(row.length) + " characters at column " +
                                 std::to_string(row.startColumn) + " of " +
                                 std::to_string(row.columns);
        ASSERT_EQ(status, -1) << name;
        const sim::SimMachine& m = sim::machine();
        int cursorRow = 0;
        int cursorColumn = 0;
        for (int i = 0; i < row.length; ++i) {
            const int offset = row.firstColumn - 1 + i;
            cursorRow = row.firstRow + offset / row.columns;
            cursorColumn = offset % row.columns + 1;
            ASSERT_EQ(sim::cellAt(cursorRow, cursorColumn).character, text[std::size_t(i)])
                << name << ", character " << i + 1;
            ASSERT_EQ(sim::cellAt(cursorRow, cursorColumn).attribute, 7) << name;
        }
        ++cursorColumn;
        EXPECT_EQ(consoleState().cursorRow, cursorRow) << name;
        EXPECT_EQ(consoleState().cursorColumn, cursorColumn) << name;
        EXPECT_EQ(m.cursorRow, cursorRow) << name;
        EXPECT_EQ(m.cursorColumn, cursorColumn) << name;
        EXPECT_EQ(m.calls.putCell - before.putCell, row.length) << name;
        EXPECT_EQ(m.calls.placeCursor - before.placeCursor, 1) << name;
        EXPECT_EQ(m.calls.scrollRows - before.scrollRows, 0) << name;
        EXPECT_EQ(m.calls.blankRows - before.blankRows, 0) << name;
        EXPECT_EQ(m.calls.writeStdoutByte, 0) << name;
    }
}

TEST(PrintText, AFullLineThenTheLineEndLeavesNoEmptyRow) {
    testing_support::runStep(screenConfig(80, 1, 1), [] {
        printText(viewOf(std::string(80, 'x')));
        EXPECT_EQ(consoleState().cursorColumn, 81);
        endLine();
        EXPECT_EQ(consoleState().cursorRow, 2);
        EXPECT_EQ(consoleState().cursorColumn, 1);
        printLine(literalText("next"));
    });
    EXPECT_EQ(rowText(1), std::string(80, 'x'));
    EXPECT_EQ(rowText(2), "next");
    EXPECT_EQ(sim::machine().cursorRow, 3);
    EXPECT_EQ(sim::machine().cursorColumn, 1);
}

TEST(PrintText, ScrollingNeverTouchesTheBottomRow) {
    sim::SimConfig config = screenConfig(80, 1, 1);
    config.screenLines = std::vector<std::string>(25, "");
    config.screenLines[0] = "found at the top";
    config.screenLines[24] = "the bottom row";
    testing_support::runStep(config, [] {
        for (int line = 1; line <= 30; ++line) {
            printLine(viewOf("line " + std::to_string(line)));
        }
        // A piece longer than a line wraps on the last row of the text area too.
        printText(viewOf(piece(100)));
    });
    // Lines 1 to 24 filled the text area; each later line end scrolled it by one row.
    EXPECT_EQ(rowText(1), "line 9");
    EXPECT_EQ(rowText(22), "line 30");
    EXPECT_EQ(rowText(23), piece(80));
    EXPECT_EQ(rowText(24), piece(100).substr(80));
    EXPECT_EQ(rowText(25), "the bottom row");
    EXPECT_EQ(sim::machine().calls.scrollRows, 8);
    EXPECT_EQ(sim::machine().cursorRow, 24);
}

TEST(ClearScreen, BlanksEveryRowAndPutsTheCursorTopLeft) {
    sim::SimConfig config = screenConfig(80, 25, 10);
    config.screenLines = std::vector<std::string>(25, "text found on the screen");
    testing_support::runStep(config, [] {
        clearScreen();
        printLine(literalText("title"));
    });
    EXPECT_EQ(rowText(1), "title");
    for (int row = 2; row <= 25; ++row) {
        EXPECT_EQ(rowText(row), "") << "row " << row;
    }
    EXPECT_EQ(sim::machine().cursorRow, 2);
    EXPECT_EQ(sim::machine().cursorColumn, 1);
}

// Started on the protected bottom row, the console writes on the row above it and scrolls the
// text area once at its first screen operation; the bottom row keeps what it showed.
TEST(PrintText, AStartOnTheBottomRowScrollsOnceAndKeepsThatRow) {
    sim::SimConfig config = screenConfig(80, 25, 1);
    config.screenLines = std::vector<std::string>(25, "");
    config.screenLines[0] = "row one";
    config.screenLines[23] = "row above the bottom";
    config.screenLines[24] = "C:\\>YEARKEEP /Q";
    testing_support::runStep(config, [] {
        EXPECT_EQ(consoleState().cursorRow, 24);
        EXPECT_TRUE(consoleState().scrollPending);
        EXPECT_EQ(sim::machine().calls.scrollRows, 0);
        printText(literalText("YEARKEEP.EXE"));
        printLine(literalText(": title"));
        printLine(literalText("second line"));
    });
    // One scroll before the title, one after each of the two lines.
    EXPECT_EQ(rowText(1), "");
    EXPECT_EQ(rowText(21), "row above the bottom");
    EXPECT_EQ(rowText(22), "YEARKEEP.EXE: title");
    EXPECT_EQ(rowText(23), "second line");
    EXPECT_EQ(rowText(24), "");
    EXPECT_EQ(rowText(25), "C:\\>YEARKEEP /Q");
    EXPECT_EQ(sim::machine().calls.scrollRows, 3);
    EXPECT_FALSE(consoleState().scrollPending);
}

TEST(ConsoleCursor, HiddenFromTheFirstScreenOperationAndRestoredAtTheEnd) {
    const struct {
        const char* name;
        bool outputRedirected;
        void (*operation)();
        bool hidden;
    } rows[] = {
        {"clearScreen", false, [] { clearScreen(); }, true},
        {"clearScreen with output redirected", true, [] { clearScreen(); }, true},
        {"printText", false, [] { printText(literalText("a")); }, true},
        {"an empty piece", false, [] { printText(literalText("")); }, false},
        {"printText with output redirected", true, [] { printText(literalText("a")); }, false},
    };
    for (const auto& row : rows) {
        sim::SimConfig config = screenConfig(80, 3, 7);
        config.stdoutRedirected = row.outputRedirected;
        const int status = testing_support::runStep(config, [&] {
            EXPECT_EQ(sim::machine().cursorShape, kStartShape) << row.name;
            row.operation();
            EXPECT_EQ(sim::machine().cursorShape, row.hidden ? kHiddenCursorShape : kStartShape)
                << row.name;
            endProgram();
        });
        EXPECT_EQ(status, 0) << row.name;
        EXPECT_EQ(sim::machine().cursorShape, kStartShape) << row.name;
        EXPECT_EQ(sim::machine().cursorRow, consoleState().cursorRow) << row.name;
        EXPECT_EQ(sim::machine().cursorColumn, consoleState().cursorColumn) << row.name;
    }
}

// Text that the operating system writes at the end (the error report) moves the cursor on; the
// restored cursor stays behind it, where later output cannot overwrite it.
TEST(ConsoleCursor, StaysBehindTheErrorReportAtTheEnd) {
    sim::SimConfig config = screenConfig(80, 1, 1);
    config.stdinBytes = "";  // no prompt and no key wait
    const int status = testing_support::runStep(config, [] {
        printLine(literalText("before the failure"));
        raiseError(kErrorOverflow);
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(rowText(1), "before the failure");
    EXPECT_EQ(rowText(3).rfind("Overflow in module YEARKEEP at address ", 0), 0u);
    EXPECT_EQ(sim::machine().cursorRow, 4);
    EXPECT_EQ(sim::machine().cursorColumn, 1);
    EXPECT_EQ(sim::machine().cursorShape, kStartShape);
}

// A run that never writes on the screen leaves the cursor where it found it, on the bottom row.
TEST(ConsoleCursor, StaysOnTheBottomRowWhenTheScreenWasNeverUsed) {
    sim::SimConfig config = testing_support::redirectedConfig(screenConfig(80, 25, 5));
    const int status = testing_support::runStep(config, [] {
        printLine(literalText("to the file"));
        endProgram();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sim::machine().cursorRow, 25);
    EXPECT_EQ(sim::machine().cursorColumn, 5);
    EXPECT_EQ(sim::machine().calls.scrollRows, 0);
}

TEST(RedirectedOutput, GetsTheSameLinesWithCrLfAndNoSplitPieces) {
    sim::SimConfig config = testing_support::redirectedConfig(screenConfig(80, 4, 1));
    config.screenLines = std::vector<std::string>(25, "text found on the screen");
    const std::string long100 = piece(100);
    testing_support::runStep(config, [&] {
        clearScreen();
        printText(literalText("YEARKEEP.EXE"));
        printLine(literalText(": title"));
        printText(viewOf(piece(45)));
        printText(viewOf(piece(40)));  // does not fit behind the 45: a new line
        printText(viewOf(long100));    // does not fit either, and is never wrapped
        endLine();
        printLine(literalText(""));
        EXPECT_EQ(consoleState().redirectedColumn, 1);
    });
    const sim::SimMachine& m = sim::machine();
    EXPECT_EQ(m.stdoutBytes, "YEARKEEP.EXE: title\r\n" + piece(45) + "\r\n" + piece(40) + "\r\n" +
                                 long100 + "\r\n\r\n");
    // The screen is cleared all the same and written on no further.
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(rowText(row), "") << "row " << row;
    }
    EXPECT_EQ(m.calls.putCell, 0);
    EXPECT_EQ(m.calls.scrollRows, 0);
    EXPECT_EQ(m.cursorRow, 1);
    EXPECT_EQ(m.cursorColumn, 1);
}

TEST(RedirectedOutput, LeavesTheScreenAloneInAQuietRun) {
    sim::SimConfig config = testing_support::redirectedConfig(screenConfig(80, 4, 1));
    config.screenLines = {"text found on the screen"};
    testing_support::runStep(config, [] { printLine(literalText("YEARKEEP.EXE: title")); });
    EXPECT_EQ(rowText(1), "text found on the screen");
    EXPECT_EQ(sim::machine().stdoutBytes, "YEARKEEP.EXE: title\r\n");
    const sim::CallCounts& calls = sim::machine().calls;
    EXPECT_EQ(calls.putCell + calls.placeCursor + calls.scrollRows + calls.blankRows +
                  calls.setCursorShape,
              0);
}

}  // namespace
