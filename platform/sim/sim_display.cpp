// Stand-in: replaced by the simulated display proper.
#include "platform/display.h"
#include "platform/sim/sim_machine.h"

DisplayInfo queryDisplay() {
    const sim::SimMachine& m = sim::machine();
    return DisplayInfo{int16_t(m.config.columns), int16_t(m.config.rows), int16_t(m.cursorRow),
                       int16_t(m.cursorColumn), m.cursorShape};
}
void putCell(int16_t, int16_t, uint8_t, uint8_t) {}
void placeCursor(int16_t, int16_t) {}
void setCursorShape(uint16_t) {}
void scrollRows(int16_t, int16_t, uint8_t) {}
void blankRows(int16_t, int16_t, uint8_t) {}
