// The text screen as the program left it: mode, size, cursor and the cells of the active page.
#include "tests/dos/harness/harness_screen.h"

#include "platform/dos/dos_machine.h"
#include "tests/dos/harness/harness_data.h"

void captureScreen() {
    result.mode = readFarByte(kBiosDataSegment, 0x0049);
    result.columns = readFarByte(kBiosDataSegment, 0x004A);
    // The BIOS keeps the number of the last row, so a stored 24 means 25 rows.
    result.rows = static_cast<uint8_t>(readFarByte(kBiosDataSegment, 0x0084) + 1);
    result.page = readFarByte(kBiosDataSegment, 0x0062);
    // Each page has its own cursor word, row in the high byte: page 1 reads offset 0052h.
    const uint16_t cursor =
        readFarWord(kBiosDataSegment, static_cast<uint16_t>(0x0050 + result.page * 2));
    result.cursorRow = highByte(cursor);
    result.cursorColumn = lowByte(cursor);
    result.cursorShape = readFarWord(kBiosDataSegment, 0x0060);
    // Bit 7 is masked off first, so 87h also counts as monochrome mode 7.
    const uint16_t segment = (result.mode & 0x7F) == 0x07 ? 0xB000 : 0xB800;
    const uint16_t start = readFarWord(kBiosDataSegment, 0x004E);
    int cells = result.columns * result.rows;
    // Limits the copy only; columns and rows still report the full size.
    if (cells > kMaxScreenCells) {
        cells = kMaxScreenCells;
    }
    for (int i = 0; i < cells; ++i) {
        result.cells[i] = readFarWord(segment, static_cast<uint16_t>(start + i * 2));
    }
}
