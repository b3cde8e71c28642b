// The DOS date: INT 21h functions 2Ah (get) and 2Bh (set).
#include "platform/dos/dos_machine.h"
#include "platform/system_date.h"

SystemDate getSystemDate() {
    ServiceRegisters registers;
    callDosService(0x2A00, registers);
    return SystemDate{static_cast<int16_t>(registers.cx),
                      static_cast<int16_t>(highByte(registers.dx)),
                      static_cast<int16_t>(lowByte(registers.dx))};
}

bool setSystemDate(int16_t year, int16_t month, int16_t day) {
    // DOS takes the month and the day as bytes; values that do not fit one are no date at all.
    if (month < 0 || month > 255 || day < 0 || day > 255) {
        return false;
    }
    ServiceRegisters registers{0x2B00, 0, static_cast<uint16_t>(year),
                               static_cast<uint16_t>((month << 8) | day)};
    callDosService(registers);
    return lowByte(registers.ax) == 0;
}

// FreeDOS and the DOS versions that keep their date in the CMOS clock write a date they are
// given into the clock.
bool setSystemDateWritesClock() {
    return true;
}
