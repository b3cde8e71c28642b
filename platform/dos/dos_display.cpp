// The text screen: BIOS video service 10h for the mode, the cursor and scrolling, and direct
// writes into the active page of the text buffer for the characters.
#include "platform/display.h"
#include "platform/dos/dos_machine.h"

namespace {

constexpr uint8_t kMonochromeMode = 0x07;
constexpr uint16_t kColourTextSegment = 0xB800;
constexpr uint16_t kMonochromeTextSegment = 0xB000;
// BIOS data area: the byte offset of the active page in the text buffer.
constexpr uint16_t kActivePageOffset = 0x004E;
// The CGA status port; bit 0 is set while the beam is in the horizontal retrace.
constexpr uint16_t kCgaStatusPort = 0x03DA;

struct Screen {
    int16_t columns;
    int16_t rows;
    uint8_t page;
    uint16_t segment;
    // On a CGA, writing to the buffer outside the retrace shows as snow.
    bool waitForRetrace;
};

Screen screen;

// A colour adapter that is neither a VGA (function 1Ah) nor an EGA (function 12h) is a CGA.
bool isCgaAdapter(uint8_t mode) {
    if (mode == kMonochromeMode) {
        return false;
    }
    if (lowByte(callVideo(0x1A00).ax) == 0x1A) {
        return false;
    }
    return lowByte(callVideo(0x1200, 0xFF10).bx) == 0x10;
}

int16_t textRows() {
    // Function 11h/30h gives the last row in DL on adapters that know it; others leave DL alone.
    const ServiceRegisters font = callVideo(0x1130, 0x0000, 0, 0);
    const uint8_t lastRow = lowByte(font.dx);
    return lastRow == 0 ? 25 : static_cast<int16_t>(lastRow + 1);
}

}  // namespace

DisplayInfo queryDisplay() {
    const ServiceRegisters mode = callVideo(0x0F00);
    screen.columns = static_cast<int16_t>(highByte(mode.ax));
    screen.page = highByte(mode.bx);
    const uint8_t modeNumber = static_cast<uint8_t>(lowByte(mode.ax) & 0x7F);
    screen.segment = modeNumber == kMonochromeMode ? kMonochromeTextSegment : kColourTextSegment;
    screen.waitForRetrace = isCgaAdapter(modeNumber);
    screen.rows = textRows();
    const ServiceRegisters cursor = callVideo(0x0300, static_cast<uint16_t>(screen.page << 8));
    return DisplayInfo{screen.columns, screen.rows, static_cast<int16_t>(highByte(cursor.dx) + 1),
                       static_cast<int16_t>(lowByte(cursor.dx) + 1), cursor.cx};
}

void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) {
    const uint16_t pageStart = readFarWord(kBiosDataSegment, kActivePageOffset);
    const uint16_t offset =
        static_cast<uint16_t>(pageStart + ((row - 1) * screen.columns + (column - 1)) * 2);
    const uint16_t cell = static_cast<uint16_t>((attribute << 8) | character);
    if (screen.waitForRetrace) {
        asm volatile("cli");
        while ((readPort(kCgaStatusPort) & 0x01) != 0) {
        }
        while ((readPort(kCgaStatusPort) & 0x01) == 0) {
        }
        writeFarWord(screen.segment, offset, cell);
        asm volatile("sti");
        return;
    }
    writeFarWord(screen.segment, offset, cell);
}

void placeCursor(int16_t row, int16_t column) {
    callVideo(0x0200, static_cast<uint16_t>(screen.page << 8), 0,
              static_cast<uint16_t>(((row - 1) << 8) | (column - 1)));
}

void setCursorShape(uint16_t shape) {
    callVideo(0x0100, 0, shape);
}

__attribute__((noinline)) void scrollRows(int16_t top, int16_t bottom, uint8_t attribute) {
    callVideo(0x0601, static_cast<uint16_t>(attribute << 8), static_cast<uint16_t>((top - 1) << 8),
              static_cast<uint16_t>(((bottom - 1) << 8) | (screen.columns - 1)));
}

void blankRows(int16_t top, int16_t bottom, uint8_t attribute) {
    callVideo(0x0600, static_cast<uint16_t>(attribute << 8), static_cast<uint16_t>((top - 1) << 8),
              static_cast<uint16_t>(((bottom - 1) << 8) | (screen.columns - 1)));
}
