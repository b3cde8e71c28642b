#pragma once
#include <stdint.h>

// Ending the run: none of these ends it; every failure comes back to the caller.

struct DisplayInfo {
    int16_t columns;
    int16_t rows;
    int16_t cursorRow;     // 1-based
    int16_t cursorColumn;  // 1-based
    uint16_t cursorShape;
};

// The shape that hides the blinking cursor.
constexpr uint16_t kHiddenCursorShape = 0x2707;

DisplayInfo queryDisplay();
// One character cell of the visible page, written straight into the screen buffer.
void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute);
// Moves the platform's cursor, where text written through the operating system continues.
void placeCursor(int16_t row, int16_t column);
void setCursorShape(uint16_t shape);
// Moves rows top to bottom up by one and blanks the last of them.
void scrollRows(int16_t top, int16_t bottom, uint8_t attribute);
// Blanks rows top to bottom over the full width.
void blankRows(int16_t top, int16_t bottom, uint8_t attribute);
