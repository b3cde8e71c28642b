// The BIOS time-of-day services over the kernel's real-time clock device. Its fields are taken
// as the clock stores them, with no time-zone conversion, as a BIOS does.
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/frame.h"
#include "platform/bios.h"
#include "platform/host/bcd.h"
#include "platform/host/retrying_io.h"
#include "platform/posix/clock/direct_clock.h"
#include "platform/posix/clock/rtc_registers.h"
#include "platform/posix/explanations.h"
#include "platform/posix/host.h"
#include "platform/register_bytes.h"

namespace {

constexpr int16_t kClockInterrupt = 0x1A;
constexpr uint8_t kReadTime = 0x02;
constexpr uint8_t kReadDate = 0x04;
constexpr uint8_t kSetDate = 0x05;
constexpr uint16_t kCarryFlag = 0x0001;

int clockControl(unsigned long request, rtc_time& time) {
    const int result =
        host::retryOnSignal([&] { return ioctl(posix::rtcDeviceDescriptor(), request, &time); });
    return result < 0 ? errno : 0;
}

// Not inlined: a dry run's refusal is then reported from the same place as the real one.
[[noreturn, gnu::noinline]] void failClock(const char* what, int error, ErrorNumber number) {
    posix::noteHostFailure(posix::hostSettings().rtcDevice + ": " + what, error);
    raiseError(number);
}

void setCarry(Registers& registers, bool carry) {
    const auto flags = static_cast<uint16_t>(registers.flags);
    registers.flags = static_cast<int16_t>(carry ? flags | kCarryFlag : flags & ~kCarryFlag);
}

// The kernel's reading of the clock, the time or the date into the registers.
void putReadingIntoRegisters(const rtc_time& time, bool date, Registers& registers) {
    if (date) {
        posix::putDateIntoRegisters(time, registers);
    } else {
        posix::putTimeIntoRegisters(time, registers);
    }
}

// Without the clock's registers, a date that the kernel refuses to read leaves nothing to read:
// the user is told what to do about it.
[[noreturn]] void failUnreadableClock(int accessError) {
    std::string text = "the kernel refused to read the clock " + posix::hostSettings().rtcDevice +
                       ", which holds no real date; ";
    if (accessError == EPERM || accessError == EACCES) {
        text +=
            "run yearkeep as root, which then reads the clock's registers itself, or set the "
            "date in the firmware setup";
    } else {
        text += "set its date in the firmware setup, or as root with hwclock --set";
    }
    posix::noteHostFailureText(text);
    raiseError(kErrorDeviceIo);
}

// A clock that keeps an impossible date (what a damaged one does) is refused by the kernel with
// EINVAL. On a PC its registers are read as the BIOS reads them, so that the damaged bytes
// reach the check as they stand.
void readRefusedClock(bool date, Registers& registers) {
    const int accessError = posix::directClockAccess();
    if (accessError != 0) {
        failUnreadableClock(accessError);
    }
    const posix::CmosClockBytes bytes = posix::readDirectClock();
    if (date) {
        registers.cx = fieldOfBytes(bytes.century, bytes.year);
        registers.dx = fieldOfBytes(bytes.month, bytes.day);
    } else {
        registers.cx = fieldOfBytes(bytes.hour, bytes.minute);
        registers.dx = fieldOfBytes(bytes.second, 0);
    }
}

void readClock(bool date, Registers& registers) {
    rtc_time time{};
    const int error = clockControl(RTC_RD_TIME, time);
    if (error == EINVAL) {
        readRefusedClock(date, registers);
    } else if (error != 0) {
        failClock("reading the clock", error, kErrorDeviceIo);
    } else {
        putReadingIntoRegisters(time, date, registers);
    }
    posix::clearHostFailure();
    setCarry(registers, false);
}

std::string dateText(const rtc_time& time) {
    return posix::dateText(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday);
}

// The date of function 05h as it stands in the registers, for one that is no real date.
std::string registerDateText(const posix::CmosClockBytes& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X%02X-%02X-%02X", date.century, date.year, date.month,
                  date.day);
    return text;
}

posix::CmosClockBytes dateOfRegisters(const Registers& registers) {
    posix::CmosClockBytes date{};
    date.century = highByteOf(registers.cx);
    date.year = lowByteOf(registers.cx);
    date.month = highByteOf(registers.dx);
    date.day = lowByteOf(registers.dx);
    return date;
}

// The time of day that a new date keeps: the kernel's reading, or the clock's registers when the
// kernel refuses the date they hold. False when neither gives a time the kernel takes.
bool readTimeOfDay(rtc_time& time) {
    rtc_time now{};
    const int error = clockControl(RTC_RD_TIME, now);
    if (error == EINVAL && posix::directClockAccess() == 0) {
        const posix::CmosClockBytes bytes = posix::readDirectClock();
        return host::unpackBcd(bytes.hour, time.tm_hour) &&
               host::unpackBcd(bytes.minute, time.tm_min) &&
               host::unpackBcd(bytes.second, time.tm_sec);
    }
    if (error != 0) {
        failClock("reading the clock's time of day", error, kErrorDeviceIo);
    }
    time.tm_hour = now.tm_hour;
    time.tm_min = now.tm_min;
    time.tm_sec = now.tm_sec;
    return true;
}

// Function 05h sets the date only: the time of day is read first and written back with it. A
// date that the kernel does not take (month 00, day 00, 29 February of a common year) is
// written into the registers of a PC's clock as the BIOS writes it.
void setClockDate(Registers& registers) {
    rtc_time time{};
    const bool kernelTakesDate = posix::takeDateFromRegisters(registers, time);
    const posix::CmosClockBytes date = dateOfRegisters(registers);
    const std::string& device = posix::hostSettings().rtcDevice;
    int error = EINVAL;
    if (posix::hostSettings().dryRun) {
        const std::string what = "set the clock " + device + " to " +
                                 (kernelTakesDate ? dateText(time) : registerDateText(date)) +
                                 ", keeping its time of day";
        // A dry run stops where the real run would be refused: the kernel refuses a process
        // without the privilege, and only a privileged one reaches the clock's registers.
        const bool refused =
            kernelTakesDate ? !posix::maySetClocks() : posix::directClockAccess() != 0;
        if (!refused) {
            posix::noteDryRunWrite(what);
            return;
        }
        posix::noteDryRunStop(what);
        error = kernelTakesDate ? EACCES : EINVAL;
    } else {
        if (kernelTakesDate && readTimeOfDay(time)) {
            error = clockControl(RTC_SET_TIME, time);
        }
        if (error == EINVAL && posix::directClockAccess() == 0) {
            posix::writeDirectClockDate(date);
            error = 0;
        }
    }
    if (error == EINVAL || error == ERANGE) {
        posix::noteHostFailureText(device + ": setting the clock: " +
                                   posix::refusedClockDate(registers, posix::recordPath()));
        raiseError(kErrorDeviceIo);
    }
    if (error != 0) {
        // A refusal is never passed over: the run would report a repair that did not happen.
        const bool denied = error == EACCES || error == EPERM;
        failClock("setting the clock", error, denied ? kErrorPermissionDenied : kErrorDeviceIo);
    }
    posix::clearHostFailure();
    posix::noteClockWritten(kernelTakesDate ? dateText(time) : registerDateText(date));
}

void clockService(Registers& registers) {
    switch (static_cast<uint8_t>(static_cast<uint16_t>(registers.ax) >> 8)) {
        case kReadTime:
            readClock(false, registers);
            break;
        case kReadDate:
            readClock(true, registers);
            break;
        case kSetDate:
            setClockDate(registers);
            break;
        default:
            break;
    }
}

}  // namespace

void softwareInterrupt(int16_t& number, const Registers& in, Registers& out) {
    if ((static_cast<uint16_t>(number) & 0xFF00) != 0) {
        number = -1;
        return;
    }
    Registers registers = in;
    registers.flags = static_cast<int16_t>(static_cast<uint16_t>(in.flags) & kLoadableFlagsMask);
    if (number == kClockInterrupt) {
        clockService(registers);
    }
    out = registers;
}
