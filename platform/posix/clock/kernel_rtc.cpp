// The kernel's real-time clock device (/dev/rtc0 by default), opened at the start. Its fields
// are taken as the clock stores them, with no time-zone conversion, as a BIOS does. The kernel
// refuses a reading or a setting that is no real date (EINVAL): the request is handed on.
#include <linux/rtc.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "console/error_numbers.h"
#include "platform/host/bcd.h"
#include "platform/host/retrying_io.h"
#include "platform/posix/clock/clock_device.h"
#include "platform/posix/clock/rtc_registers.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

int clockControl(unsigned long request, rtc_time& time) {
    const int result =
        host::retryOnSignal([&] { return ioctl(rtcDeviceDescriptor(), request, &time); });
    return result < 0 ? errno : 0;
}

bool servesAlways() {
    return true;
}

int readKernelClock(CmosClockBytes& bytes) {
    rtc_time time{};
    const int error = clockControl(RTC_RD_TIME, time);
    if (error == EINVAL) {
        return kHandedOn;
    }
    if (error == 0) {
        bytes = bytesOfReading(time);
    }
    return error;
}

// The time of day that a new date keeps, as the clock devices read it. False when it is no time
// the kernel takes.
bool readTimeOfDay(rtc_time& time) {
    CmosClockBytes now{};
    const ClockAnswer answer = readClockDevices(now);
    if (answer.error != 0) {
        failClock("reading the clock's time of day", answer.handedOn ? EINVAL : answer.error,
                  kErrorDeviceIo);
    }
    return host::unpackBcd(now.hour, time.tm_hour) && host::unpackBcd(now.minute, time.tm_min) &&
           host::unpackBcd(now.second, time.tm_sec);
}

// Function 05h sets the date only: the time of day is read first and written back with it.
int setKernelClockDate(const CmosClockBytes& date) {
    Registers registers{};
    putDateIntoRegisters(date, registers);
    rtc_time time{};
    if (!takeDateFromRegisters(registers, time) || !readTimeOfDay(time)) {
        return kHandedOn;
    }
    const int error = clockControl(RTC_SET_TIME, time);
    if (error == EINVAL) {
        return kHandedOn;
    }
    if (error == 0) {
        noteClockWritten(clockDateText(date));
    }
    return error;
}

// The kernel refuses a process without the privilege.
int maySetKernelClockDate(const CmosClockBytes& date) {
    Registers registers{};
    putDateIntoRegisters(date, registers);
    rtc_time time{};
    if (!takeDateFromRegisters(registers, time)) {
        return kHandedOn;
    }
    return maySetClocks() ? 0 : EACCES;
}

}  // namespace

extern const ClockDevice kKernelRtc{"kernel RTC", servesAlways, readKernelClock, setKernelClockDate,
                                    maySetKernelClockDate};

}  // namespace posix
