#pragma once
#include <stdint.h>

#include "platform/text_view.h"

// The one console of the run: where text lands on the screen, when lines break, how the text
// area above the protected bottom row scrolls, and what redirected streams receive.
struct ConsoleState {
    int16_t width;
    int16_t rows;
    int16_t textTop;
    int16_t textBottom;
    int16_t cursorRow;
    int16_t cursorColumn;  // width + 1 means the line is full and the next character wraps
    bool outputRedirected;
    bool inputRedirected;
    int16_t redirectedColumn;
    uint8_t textAttribute;
    uint8_t fillAttribute;
    bool scrollPending;
    bool screenSetUp;  // the first screen operation has been made
    uint16_t savedCursorShape;
    bool enhancedKeyboard;
};

constexpr int16_t kMaxLineLength = 255;

// A rendered line of fixed capacity.
struct LineText {
    char data[kMaxLineLength];
    int16_t length;
    TextView view() const { return TextView{data, length}; }
};

// What pollKey gives: empty, one character, or code 0 and a scan code for an extended key.
struct PolledKey {
    char text[2];
    int16_t length;
};

// Set up at start, before the driver runs.
void initConsole();
const ConsoleState& consoleState();

void clearScreen();
void printText(TextView text);
void printLine(TextView text);
void endLine();
// Renders the values into the "#" fields of the template.
void formatFields(TextView fieldTemplate, const int16_t* values, int16_t valueCount,
                  LineText& result);
PolledKey pollKey();

// At the end of the run: the saved cursor shape back, shown at the console's position.
void restoreConsole();
