#include "clock/rtc.h"

#include "console/checked_int16.h"

namespace {

constexpr int16_t kClockInterrupt = 0x1A;

// The one register record of the run. Nothing clears it between calls: what a service leaves
// in a field goes into the next call.
Registers registers;

void callClockService() {
    int16_t number = kClockInterrupt;
    softwareInterrupt(number, registers, registers);
}

// The high byte of a register as the floored quotient by 256; its low 8 bits are exactly the
// register's high byte for every 16-bit value.
[[gnu::noinline]] int16_t highByte(int16_t field) {
    return floorDivide16(field, 256);
}

// value * 256 by eight doublings, each tested for overflow.
[[gnu::noinline]] int16_t shiftIntoHighByte(int16_t value) {
    for (int i = 0; i < 8; ++i) {
        value = double16(value);
    }
    return value;
}

}  // namespace

void resetRtcRegisters() {
    registers = Registers{};
}

[[gnu::noinline]] void readRtcTime(ClockReading& reading) {
    registers.ax = 0x0200;
    callClockService();
    reading.hour = bcdToBinary(highByte(registers.cx));
    reading.minute = bcdToBinary(registers.cx);
    reading.second = bcdToBinary(highByte(registers.dx));
}

void readRtcDate(ClockReading& reading) {
    registers.ax = 0x0400;
    callClockService();
    reading.century = bcdToBinary(highByte(registers.cx));
    reading.yearOfCentury = bcdToBinary(registers.cx);
    reading.year = add16(multiply16(100, reading.century), reading.yearOfCentury);
    reading.month = bcdToBinary(highByte(registers.dx));
    reading.day = bcdToBinary(registers.dx);
}

void writeRtcDate(int16_t year, int16_t month, int16_t day) {
    registers.ax = 0x0500;
    const int16_t century = floorDivide16(year, 100);
    const int16_t yearOfCentury = subtract16(year, multiply16(100, century));
    const int16_t centuryBcd = binaryToBcd(century);
    const int16_t cx = add16(shiftIntoHighByte(centuryBcd), binaryToBcd(yearOfCentury));
    const int16_t monthBcd = binaryToBcd(month);
    const int16_t dx = add16(shiftIntoHighByte(monthBcd), binaryToBcd(day));
    registers.cx = cx;
    registers.dx = dx;
    callClockService();
}
