#include "console/console.h"

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/streams.h"

namespace {

constexpr uint8_t kLightGreyOnBlack = 7;
// A piece this long never fits on a line, whatever the screen's width.
constexpr int16_t kLongestFittingPiece = 255;

ConsoleState console;

// Where the console last put the platform's cursor; row 0 while it has not put it anywhere.
// Text written through the operating system moves the platform's cursor away from there.
int16_t placedRow;
int16_t placedColumn;

void placeConsoleCursor() {
    placeCursor(console.cursorRow, console.cursorColumn);
    placedRow = console.cursorRow;
    placedColumn = console.cursorColumn;
}

// The first screen operation hides the blinking cursor for the rest of the run, and makes the
// scroll that a start on the protected bottom row left pending.
void setUpScreen() {
    if (console.screenSetUp) {
        return;
    }
    console.screenSetUp = true;
    setCursorShape(kHiddenCursorShape);
    if (console.scrollPending) {
        scrollRows(console.textTop, console.textBottom, console.fillAttribute);
        console.scrollPending = false;
    }
}

// The line end on the screen without the cursor update, so that a piece that wraps still moves
// the platform's cursor only once.
void advanceScreenLine() {
    console.cursorColumn = 1;
    if (console.cursorRow >= console.textBottom) {
        scrollRows(console.textTop, console.textBottom, console.fillAttribute);
        console.cursorRow = console.textBottom;
    } else {
        console.cursorRow = static_cast<int16_t>(console.cursorRow + 1);
    }
}

[[gnu::noinline]] void writeRedirectedLineEnd() {
    writeStdoutByte(13);
    writeStdoutByte(10);
    console.redirectedColumn = 1;
}

bool pieceFits(int16_t length, int16_t used) {
    if (length > kLongestFittingPiece || used > console.width) {
        return false;
    }
    return length <= console.width - used;
}

void writeRedirectedPiece(TextView text) {
    for (int16_t i = 0; i < text.length; ++i) {
        writeStdoutByte(static_cast<uint8_t>(text.data[i]));
        // Past the longest text the column only has to stay beyond every width.
        if (console.redirectedColumn < kMaxTextLength) {
            console.redirectedColumn = static_cast<int16_t>(console.redirectedColumn + 1);
        }
    }
}

// The characters go straight into the screen cells; only the wraps and the final cursor update
// go through the display service.
void writeScreenPiece(TextView text, bool lineEnded) {
    if (text.length == 0) {
        if (lineEnded) {
            placeConsoleCursor();
        }
        return;
    }
    setUpScreen();
    for (int16_t i = 0; i < text.length; ++i) {
        if (console.cursorColumn > console.width) {
            advanceScreenLine();
        }
        putCell(console.cursorRow, console.cursorColumn, static_cast<uint8_t>(text.data[i]),
                console.textAttribute);
        console.cursorColumn = static_cast<int16_t>(console.cursorColumn + 1);
    }
    placeConsoleCursor();
}

int16_t clamped(int16_t value, int16_t lowest, int16_t highest) {
    if (value < lowest) {
        return lowest;
    }
    if (value > highest) {
        return highest;
    }
    return value;
}

}  // namespace

void initConsole() {
    console = ConsoleState{};
    placedRow = 0;
    placedColumn = 0;
    console.outputRedirected = !isConsoleStream(StandardStream::output);
    console.inputRedirected = !isConsoleStream(StandardStream::input);
    console.enhancedKeyboard = isEnhancedKeyboard();

    const DisplayInfo display = queryDisplay();
    console.width = display.columns;
    console.rows = display.rows;
    console.textTop = 1;
    console.textBottom = static_cast<int16_t>(display.rows - 1);
    console.savedCursorShape = display.cursorShape;
    console.textAttribute = kLightGreyOnBlack;
    console.fillAttribute = kLightGreyOnBlack;
    console.redirectedColumn = 1;
    // A cursor reported outside the screen is taken to its nearest edge, so that no character
    // is ever written outside the screen buffer.
    console.cursorRow = clamped(display.cursorRow, 1, display.rows);
    console.cursorColumn =
        clamped(display.cursorColumn, 1, static_cast<int16_t>(display.columns + 1));
    if (console.cursorRow >= console.rows) {
        console.cursorRow = console.textBottom;
        console.scrollPending = true;
    }
}

const ConsoleState& consoleState() {
    return console;
}

void clearScreen() {
    setUpScreen();
    blankRows(console.textTop, console.textBottom, console.fillAttribute);
    blankRows(console.rows, console.rows, console.fillAttribute);
    console.cursorRow = console.textTop;
    console.cursorColumn = 1;
    placeConsoleCursor();
}

void printText(TextView text) {
    const int16_t column =
        console.outputRedirected ? console.redirectedColumn : console.cursorColumn;
    const int16_t used = static_cast<int16_t>(column - 1);
    // A piece is never split: one that does not fit starts a new line, unless it starts one
    // already, in which case it is written where it is.
    const bool startsNewLine = used > 0 && !pieceFits(text.length, used);
    if (console.outputRedirected) {
        if (startsNewLine) {
            writeRedirectedLineEnd();
        }
        writeRedirectedPiece(text);
        return;
    }
    if (startsNewLine) {
        advanceScreenLine();
    }
    writeScreenPiece(text, startsNewLine);
}

void endLine() {
    if (console.outputRedirected) {
        writeRedirectedLineEnd();
        return;
    }
    advanceScreenLine();
    placeConsoleCursor();
}

void printLine(TextView text) {
    printText(text);
    endLine();
}

void restoreConsole() {
    // Text that the operating system wrote since the console last put the cursor (the error
    // report, the key prompt) moved it on; the cursor stays behind that text rather than going
    // back over it. Before the console has put the cursor anywhere, it stays where it was found.
    const DisplayInfo display = queryDisplay();
    if (display.cursorRow != placedRow || display.cursorColumn != placedColumn) {
        console.cursorRow = display.cursorRow;
        console.cursorColumn = display.cursorColumn;
    }
    setCursorShape(console.savedCursorShape);
    placeConsoleCursor();
}
