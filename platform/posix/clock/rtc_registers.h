#pragma once
// The clock services' registers in packed BCD and the kernel's clock reading, both ways.
#include <linux/rtc.h>

#include <cstdint>

#include "platform/bios.h"
#include "platform/posix/clock/cmos_clock.h"

namespace posix {

// The kernel's reading as the clock's packed-BCD fields.
CmosClockBytes bytesOfReading(const rtc_time& time);
void putTimeIntoRegisters(const CmosClockBytes& bytes, Registers& registers);
void putDateIntoRegisters(const CmosClockBytes& bytes, Registers& registers);
// Function 05h: century, year, month and day of CH, CL, DH and DL as they stand.
CmosClockBytes dateOfRegisters(const Registers& registers);

// Function 02h: hours, minutes and seconds in CH, CL and DH; DL, where a BIOS keeps its
// summer-time flag, is 0.
void putTimeIntoRegisters(const rtc_time& time, Registers& registers);
// Function 04h: century, year of century, month and day in CH, CL, DH and DL.
void putDateIntoRegisters(const rtc_time& time, Registers& registers);
// Function 05h: the date of CH, CL, DH and DL as four-digit year, month and day, as they stand;
// false when a byte is not packed BCD.
bool unpackDateRegisters(const Registers& registers, int& year, int& month, int& day);
// Function 05h: the date of CH, CL, DH and DL into `time`, whose time of day stays as it is.
// False when a byte is not packed BCD or the bytes name no date the kernel's clock can hold.
bool takeDateFromRegisters(const Registers& registers, rtc_time& time);

}  // namespace posix
