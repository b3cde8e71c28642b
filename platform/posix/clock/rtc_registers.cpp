/*
 * Converts dates and times between the kernel's binary rtc_time and packed BCD in CX and DX. A
 * reading is first packed into CmosClockBytes, and the register overloads then place those bytes,
 * so both kinds of source share one layout. The other way, the registers are unpacked to plain
 * numbers, checked against the calendar, and only then written into an rtc_time. Nothing is kept
 * between calls.
 */
#include "platform/posix/clock/rtc_registers.h"

#include "platform/host/bcd.h"
#include "platform/host/calendar.h"
#include "platform/posix/clock/host_date.h"
#include "platform/register_bytes.h"

namespace posix {

namespace {

// The kernel's clocks hold years from 1970 on; four BCD digits reach 9999.
constexpr int kFirstClockYear = 1970;

// Fields out of the two-digit range are kept to their last two digits, which a kernel that
// checks its readings never hands over anyway.
uint8_t packField(int value) {
    // The remainder of a negative value would itself be negative, so such a value becomes 0; 126
    // would become 26.
    return host::packBcd(value < 0 ? 0 : value % 100);
}

}  // namespace

CmosClockBytes bytesOfReading(const rtc_time& time) {
    // The full year is needed to split off the century: a tm_year of 126 gives 2026, packed as 20h
    // and 26h.
    const int year = time.tm_year + 1900;
    CmosClockBytes bytes{};
    bytes.century = packField(year / 100);
    bytes.year = packField(year % 100);
    bytes.month = packField(time.tm_mon + 1);
    bytes.day = packField(time.tm_mday);
    bytes.hour = packField(time.tm_hour);
    bytes.minute = packField(time.tm_min);
    bytes.second = packField(time.tm_sec);
    return bytes;
}

void putTimeIntoRegisters(const CmosClockBytes& bytes, Registers& registers) {
    // The first argument is the high byte: 10:05:04 gives CX 1005h and DX 0400h.
    registers.cx = fieldOfBytes(bytes.hour, bytes.minute);
    registers.dx = fieldOfBytes(bytes.second, 0);
}

void putDateIntoRegisters(const CmosClockBytes& bytes, Registers& registers) {
    registers.cx = fieldOfBytes(bytes.century, bytes.year);
    registers.dx = fieldOfBytes(bytes.month, bytes.day);
}

void putTimeIntoRegisters(const rtc_time& time, Registers& registers) {
    putTimeIntoRegisters(bytesOfReading(time), registers);
}

void putDateIntoRegisters(const rtc_time& time, Registers& registers) {
    putDateIntoRegisters(bytesOfReading(time), registers);
}

// Copies without checking, so bytes that are not BCD come through unchanged.
CmosClockBytes dateOfRegisters(const Registers& registers) {
    CmosClockBytes date{};
    date.century = highByteOf(registers.cx);
    date.year = lowByteOf(registers.cx);
    date.month = highByteOf(registers.dx);
    date.day = lowByteOf(registers.dx);
    return date;
}

bool unpackDateRegisters(const Registers& registers, int& year, int& month, int& day) {
    int century = 0;
    int yearOfCentury = 0;
    if (!host::unpackBcd(highByteOf(registers.cx), century) ||
        !host::unpackBcd(lowByteOf(registers.cx), yearOfCentury) ||
        !host::unpackBcd(highByteOf(registers.dx), month) ||
        !host::unpackBcd(lowByteOf(registers.dx), day)) {
        return false;
    }
    // Reached only when all four bytes unpacked, so a false return leaves the year unwritten; CX
    // 2026h gives 20 * 100 + 26.
    year = century * 100 + yearOfCentury;
    return true;
}

bool takeDateFromRegisters(const Registers& registers, rtc_time& time) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (!unpackDateRegisters(registers, year, month, day)) {
        return false;
    }
    // The month is tested before daysInMonth is asked, which therefore only sees months 1 to 12.
    if (year < kFirstClockYear || month < 1 || month > 12 || day < 1 ||
        day > host::daysInMonth(year, month)) {
        return false;
    }
    // Nothing is written before the checks pass, so a refused date leaves the caller's time whole.
    // Weekday and day of year are worked out again because they would otherwise still belong to
    // the old date.
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_wday = dayOfWeek(year, month, day);
    time.tm_yday = dayOfYear(year, month, day);
    time.tm_isdst = 0;
    return true;
}

}  // namespace posix
