// The kernel's real-time clock device (/dev/rtc0 by default), opened at the start. Its fields
// are taken as the clock stores them, with no time-zone conversion, as a BIOS does. The kernel
// refuses a reading or a setting that is no real date (EINVAL): the request is handed on.
#include "platform/posix/clock/kernel_rtc.h"

#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/error_numbers.h"
#include "platform/host/bcd.h"
#include "platform/host/retrying_io.h"
#include "platform/posix/clock/clock_device.h"
#include "platform/posix/clock/rtc_registers.h"
#include "platform/posix/host.h"
#include "platform/posix/reading_open.h"

namespace posix {

namespace {

template <typename Argument>
int controlOf(int descriptor, unsigned long request, Argument& argument) {
    const int result = host::retryOnSignal([&] { return ioctl(descriptor, request, &argument); });
    return result < 0 ? errno : 0;
}

int clockControl(unsigned long request, rtc_time& time) {
    return controlOf(rtcDeviceDescriptor(), request, time);
}

// What a device answers to a request it does not know.
bool isUnknownRequest(int error) {
    return error == ENOTTY || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Whether the device answers as a real-time clock. A clock that holds no real date refuses the
// read with EINVAL, as many other devices refuse a request they do not know: a clock then still
// tells the frequency of its periodic interrupt, which every clock the kernel serves keeps.
bool answersAsClock(int descriptor) {
    rtc_time time{};
    const int error = controlOf(descriptor, RTC_RD_TIME, time);
    if (error != EINVAL) {
        return !isUnknownRequest(error);
    }
    unsigned long frequency = 0;
    return !isUnknownRequest(controlOf(descriptor, RTC_IRQP_READ, frequency));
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

int openKernelClock(const std::string& path, std::string& why) {
    const ReadingOpen opened = openForReading(path, S_IFCHR);
    if (opened.fault.any()) {
        why =
            "cannot open the clock device " + path + ": " + readingFaultText(opened.fault, S_IFCHR);
        return -1;
    }
    if (!answersAsClock(opened.descriptor)) {
        close(opened.descriptor);
        why = path +
              " is not a real-time clock device: it does not answer the clock's requests; name "
              "the clock with --rtc-device or YEARKEEP_RTC_DEVICE";
        return -1;
    }
    return opened.descriptor;
}

extern const ClockDevice kKernelRtc{"kernel RTC", servesAlways, readKernelClock, setKernelClockDate,
                                    maySetKernelClockDate};

}  // namespace posix
