// The text screen on a terminal through ANSI control sequences. The screen cells are the
// terminal's character cells; the scrolling of a range of rows uses the terminal's scrolling
// region, so rows outside it (the protected bottom row) stay as they are. With standard output
// not a terminal there is no screen to draw on: the operations only keep the cursor's place.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/posix/terminal/keyboard_input.h"
#include "platform/posix/terminal/screen.h"
#include "platform/posix/terminal/terminal.h"

namespace {

constexpr int16_t kDefaultColumns = 80;
constexpr int16_t kDefaultRows = 25;
constexpr int16_t kLargestSide = 999;
// The cursor shape that a PC's colour text mode starts with.
constexpr uint16_t kNormalCursorShape = 0x0607;
// A start scan line with this bit set hides the cursor.
constexpr uint16_t kCursorOffBit = 0x2000;
constexpr int kCursorAnswerMilliseconds = 200;
constexpr uint8_t kNormalAttribute = 7;

struct Screen {
    bool queried = false;
    bool drawn = false;  // standard output is a terminal
    int16_t columns = kDefaultColumns;
    int16_t rows = kDefaultRows;
    // The platform's cursor; its column is columns + 1 while a line written through the system
    // waits to wrap.
    int16_t cursorRow = 1;
    int16_t cursorColumn = 1;
    uint16_t cursorShape = kNormalCursorShape;
    // Where the terminal's own cursor stands, when that is known.
    bool terminalKnown = false;
    int terminalRow = 0;
    int terminalColumn = 0;
    int attribute = -1;  // the terminal's current attribute, -1 when not known
};

Screen screen;

void emitMove(int row, int column) {
    if (screen.terminalKnown && screen.terminalRow == row && screen.terminalColumn == column) {
        return;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "\033[%d;%dH", row, column);
    posix::writeOutput(text, static_cast<size_t>(length));
    screen.terminalKnown = true;
    screen.terminalRow = row;
    screen.terminalColumn = column;
}

// The PC's colours in the order of the ANSI colour numbers.
int ansiColourOf(int pcColour) {
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsi[pcColour & 7];
}

void emitAttribute(uint8_t attribute) {
    if (screen.attribute == attribute) {
        return;
    }
    if (attribute == kNormalAttribute) {
        // Light grey on black is the terminal's own normal rendition.
        posix::writeOutput("\033[0m", 4);
    } else {
        char text[32];
        const int length =
            std::snprintf(text, sizeof text, "\033[0;%d;%d%s%sm", 30 + ansiColourOf(attribute & 7),
                          40 + ansiColourOf((attribute >> 4) & 7),
                          (attribute & 0x08) != 0 ? ";1" : "", (attribute & 0x80) != 0 ? ";5" : "");
        posix::writeOutput(text, static_cast<size_t>(length));
    }
    screen.attribute = attribute;
}

bool isOnScreen(int16_t row, int16_t column) {
    return row >= 1 && row <= screen.rows && column >= 1 && column <= screen.columns;
}

// The terminal's cursor to the platform's, where text through the system goes on.
void moveToPlatformCursor() {
    const int16_t column =
        screen.cursorColumn > screen.columns ? screen.columns : screen.cursorColumn;
    emitMove(screen.cursorRow, column);
}

void queryOnce() {
    if (screen.queried) {
        return;
    }
    screen.queried = true;
    screen.drawn = posix::outputIsTerminal();
    if (!screen.drawn) {
        return;
    }
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        screen.rows = static_cast<int16_t>(size.ws_row < 2 ? 2 : size.ws_row);
        screen.columns = static_cast<int16_t>(size.ws_col);
        if (screen.rows > kLargestSide) {
            screen.rows = kLargestSide;
        }
        if (screen.columns > kLargestSide) {
            screen.columns = kLargestSide;
        }
    }
    int row = 0;
    int column = 0;
    if (posix::queryTerminalCursor(kCursorAnswerMilliseconds, row, column) && row >= 1 &&
        column >= 1) {
        screen.cursorRow = static_cast<int16_t>(row > screen.rows ? screen.rows : row);
        screen.cursorColumn =
            static_cast<int16_t>(column > screen.columns ? screen.columns : column);
        screen.terminalKnown = true;
        screen.terminalRow = screen.cursorRow;
        screen.terminalColumn = screen.cursorColumn;
    } else {
        // A terminal that does not tell: after a command line the cursor is most often at the
        // start of the bottom row.
        screen.cursorRow = screen.rows;
        screen.cursorColumn = 1;
    }
}

void lineFeedThroughSystem() {
    if (screen.cursorColumn > screen.columns) {
        screen.cursorColumn = screen.columns;
    }
    if (screen.cursorRow < screen.rows) {
        ++screen.cursorRow;
    }
}

}  // namespace

DisplayInfo queryDisplay() {
    queryOnce();
    return DisplayInfo{screen.columns, screen.rows, screen.cursorRow, screen.cursorColumn,
                       screen.cursorShape};
}

void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) {
    queryOnce();
    if (!screen.drawn || !isOnScreen(row, column)) {
        return;
    }
    emitAttribute(attribute);
    emitMove(row, column);
    // Only printable ASCII goes to the terminal as it is: any other byte could be taken for
    // the start of a control sequence.
    const char shown = character >= 0x20 && character < 0x7F ? static_cast<char>(character) : '?';
    posix::writeOutput(&shown, 1);
    // The right edge does not wrap: the cursor stays on the last column.
    if (column < screen.columns) {
        screen.terminalColumn = column + 1;
    }
}

void placeCursor(int16_t row, int16_t column) {
    queryOnce();
    screen.cursorRow = row;
    screen.cursorColumn = column;
    if (screen.drawn && row >= 1 && row <= screen.rows && column >= 1) {
        moveToPlatformCursor();
    }
}

void setCursorShape(uint16_t shape) {
    queryOnce();
    screen.cursorShape = shape;
    posix::setCursorVisible((shape & kCursorOffBit) == 0);
}

void scrollRows(int16_t top, int16_t bottom, uint8_t attribute) {
    queryOnce();
    if (!screen.drawn || top < 1 || bottom > screen.rows || top > bottom) {
        return;
    }
    if (top == bottom) {
        // A single row moved up by one is that row blanked.
        blankRows(top, bottom, attribute);
        return;
    }
    emitAttribute(attribute);
    // A line feed on the last row of the scrolling region moves that region up and blanks its
    // last row in the current attribute. Setting the region homes the cursor, and so does
    // setting it back to the whole screen.
    char text[48];
    const int length =
        std::snprintf(text, sizeof text, "\033[%d;%dr\033[%d;1H\n\033[r", top, bottom, bottom);
    posix::writeOutput(text, static_cast<size_t>(length));
    screen.terminalKnown = true;
    screen.terminalRow = 1;
    screen.terminalColumn = 1;
}

void blankRows(int16_t top, int16_t bottom, uint8_t attribute) {
    queryOnce();
    if (!screen.drawn || top < 1 || bottom > screen.rows || top > bottom) {
        return;
    }
    emitAttribute(attribute);
    for (int row = top; row <= bottom; ++row) {
        emitMove(row, 1);
        posix::writeOutput("\033[2K", 4);
    }
}

namespace posix {

void writeThroughSystem(TextView text) {
    queryOnce();
    if (!screen.drawn) {
        writeOutput(text.data, static_cast<size_t>(text.length));
        return;
    }
    emitAttribute(kNormalAttribute);
    moveToPlatformCursor();
    setAutowrap(true);
    writeOutput(text.data, static_cast<size_t>(text.length));
    setAutowrap(false);
    for (int16_t i = 0; i < text.length; ++i) {
        const auto byte = static_cast<uint8_t>(text.data[i]);
        if (byte == '\r') {
            screen.cursorColumn = 1;
        } else if (byte == '\n') {
            lineFeedThroughSystem();
        } else if (byte == '\b') {
            if (screen.cursorColumn > screen.columns) {
                screen.cursorColumn = screen.columns;
            }
            if (screen.cursorColumn > 1) {
                --screen.cursorColumn;
            }
        } else if (byte >= 0x20) {
            if (screen.cursorColumn > screen.columns) {
                screen.cursorColumn = 1;
                lineFeedThroughSystem();
            }
            ++screen.cursorColumn;
        }
    }
    screen.terminalKnown = true;
    screen.terminalRow = screen.cursorRow;
    screen.terminalColumn =
        screen.cursorColumn > screen.columns ? screen.columns : screen.cursorColumn;
}

}  // namespace posix
