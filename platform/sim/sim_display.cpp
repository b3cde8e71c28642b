// The simulated text display: one page of character cells, the hardware cursor and its shape.
#include <algorithm>

#include "platform/display.h"
#include "platform/sim/sim_machine.h"

using sim::machine;

namespace {

// The rows of a service call that lie on the screen; empty when none does.
struct RowRange {
    int top;
    int bottom;
};

RowRange onScreen(int16_t top, int16_t bottom) {
    const int rows = machine().config.rows;
    return RowRange{std::max<int>(top, 1), std::min<int>(bottom, rows)};
}

void blankRow(int row, uint8_t attribute) {
    for (int column = 1; column <= machine().config.columns; ++column) {
        sim::cellAt(row, column) = sim::Cell{' ', attribute};
    }
}

}  // namespace

DisplayInfo queryDisplay() {
    sim::SimMachine& m = machine();
    ++m.calls.queryDisplay;
    return DisplayInfo{static_cast<int16_t>(m.config.columns), static_cast<int16_t>(m.config.rows),
                       static_cast<int16_t>(m.cursorRow), static_cast<int16_t>(m.cursorColumn),
                       m.cursorShape};
}

void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) {
    sim::SimMachine& m = machine();
    ++m.calls.putCell;
    // A cell outside the page would lie outside the video buffer: the write lands nowhere.
    if (row < 1 || row > m.config.rows || column < 1 || column > m.config.columns) {
        return;
    }
    sim::cellAt(row, column) = sim::Cell{character, attribute};
}

void placeCursor(int16_t row, int16_t column) {
    sim::SimMachine& m = machine();
    ++m.calls.placeCursor;
    m.cursorRow = row;
    m.cursorColumn = column;
}

void setCursorShape(uint16_t shape) {
    sim::SimMachine& m = machine();
    ++m.calls.setCursorShape;
    m.cursorShape = shape;
}

void scrollRows(int16_t top, int16_t bottom, uint8_t attribute) {
    sim::SimMachine& m = machine();
    ++m.calls.scrollRows;
    const RowRange range = onScreen(top, bottom);
    for (int row = range.top; row < range.bottom; ++row) {
        for (int column = 1; column <= m.config.columns; ++column) {
            sim::cellAt(row, column) = sim::cellAt(row + 1, column);
        }
    }
    if (range.top <= range.bottom) {
        blankRow(range.bottom, attribute);
    }
}

void blankRows(int16_t top, int16_t bottom, uint8_t attribute) {
    sim::SimMachine& m = machine();
    ++m.calls.blankRows;
    const RowRange range = onScreen(top, bottom);
    for (int row = range.top; row <= range.bottom; ++row) {
        blankRow(row, attribute);
    }
}
