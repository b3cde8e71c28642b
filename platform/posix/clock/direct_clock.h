#pragma once
// The clock's own registers, for the date that the kernel refuses to read or to set (a CMOS
// that holds 94-02-29, month 00 or day 00 is no date to the kernel).
#include "platform/posix/clock/cmos_clock.h"

namespace posix {

// 0 when the clock device is the PC's CMOS clock and this process may reach its registers;
// else why not: ENODEV for another kind of clock, EPERM without the privilege, ENOSYS where
// there are no such ports. Asked once; later calls give the same answer.
int directClockAccess();

CmosClockBytes readDirectClock();
void writeDirectClockDate(const CmosClockBytes& date);

}  // namespace posix
