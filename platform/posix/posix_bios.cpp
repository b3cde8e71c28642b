// The BIOS time-of-day services over the kernel's real-time clock device. Its fields are taken
// as the clock stores them, with no time-zone conversion, as a BIOS does.
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/frame.h"
#include "platform/bios.h"
#include "platform/posix/host.h"
#include "platform/posix/rtc_registers.h"

namespace {

constexpr int16_t kClockInterrupt = 0x1A;
constexpr uint8_t kReadTime = 0x02;
constexpr uint8_t kReadDate = 0x04;
constexpr uint8_t kSetDate = 0x05;
constexpr uint16_t kCarryFlag = 0x0001;

int clockControl(unsigned long request, rtc_time& time) {
    int result = 0;
    do {
        result = ioctl(posix::rtcDeviceDescriptor(), request, &time);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

[[noreturn]] void failClock(const char* what, int error, ErrorNumber number) {
    posix::noteHostFailure(posix::hostSettings().rtcDevice + ": " + what, error);
    raiseError(number);
}

void setCarry(Registers& registers, bool carry) {
    const auto flags = static_cast<uint16_t>(registers.flags);
    registers.flags = static_cast<int16_t>(carry ? flags | kCarryFlag : flags & ~kCarryFlag);
}

// A clock that keeps an impossible time (what a damaged one does) is refused by the kernel with
// EINVAL. That is a damaged reading, not a failure: the registers come back as from a clock
// that changed nothing, zeros, and the year that they give sends the run to the repair.
bool readClock(rtc_time& time, Registers& registers) {
    const int error = clockControl(RTC_RD_TIME, time);
    if (error == EINVAL) {
        registers.cx = 0;
        registers.dx = 0;
        setCarry(registers, true);
        return false;
    }
    if (error != 0) {
        failClock("reading the clock", error, kErrorDeviceIo);
    }
    posix::clearHostFailure();
    setCarry(registers, false);
    return true;
}

std::string dateText(const rtc_time& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.tm_year + 1900, time.tm_mon + 1,
                  time.tm_mday);
    return text;
}

// Function 05h sets the date only: the time of day is read first and written back with it.
void setClockDate(Registers& registers) {
    rtc_time time{};
    if (!posix::takeDateFromRegisters(registers, time)) {
        failClock("setting the clock", EINVAL, kErrorDeviceIo);
    }
    const std::string& device = posix::hostSettings().rtcDevice;
    if (posix::hostSettings().dryRun) {
        std::string what =
            "set the clock " + device + " to " + dateText(time) + ", keeping its time of day";
        if (!posix::maySetClocks()) {
            what += " (which this user may not do)";
        }
        posix::noteDryRunWrite(what);
        return;
    }
    rtc_time now{};
    const int readError = clockControl(RTC_RD_TIME, now);
    if (readError != 0) {
        failClock("reading the clock's time of day", readError, kErrorDeviceIo);
    }
    time.tm_hour = now.tm_hour;
    time.tm_min = now.tm_min;
    time.tm_sec = now.tm_sec;
    const int error = clockControl(RTC_SET_TIME, time);
    if (error != 0) {
        // A refusal is never passed over: the run would report a repair that did not happen.
        const bool denied = error == EACCES || error == EPERM;
        failClock("setting the clock", error, denied ? kErrorPermissionDenied : kErrorDeviceIo);
    }
    posix::clearHostFailure();
}

void clockService(Registers& registers) {
    rtc_time time{};
    switch (static_cast<uint8_t>(static_cast<uint16_t>(registers.ax) >> 8)) {
        case kReadTime:
            if (readClock(time, registers)) {
                posix::putTimeIntoRegisters(time, registers);
            }
            break;
        case kReadDate:
            if (readClock(time, registers)) {
                posix::putDateIntoRegisters(time, registers);
            }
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
