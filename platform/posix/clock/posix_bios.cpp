// The BIOS time-of-day services over the clock devices chosen at the start (clock_device.h).
#include <cerrno>
#include <string>

#include "console/frame.h"
#include "platform/bios.h"
#include "platform/posix/clock/clock_device.h"
#include "platform/posix/clock/rtc_registers.h"
#include "platform/posix/explanations.h"
#include "platform/posix/host.h"
#include "platform/posix/journal_lines.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/register_bytes.h"

// Not inlined: every clock failure is reported from the same place, in a real run and a dry run.
[[noreturn, gnu::noinline]] void posix::failClock(const char* what, int error, ErrorNumber number) {
    posix::recordCallOutcome(posix::failureFromErrno(what, posix::hostSettings().rtcDevice, error));
    raiseError(number);
}

namespace {

constexpr int16_t kClockInterrupt = 0x1A;
constexpr uint8_t kReadTime = 0x02;
constexpr uint8_t kReadDate = 0x04;
constexpr uint8_t kSetDate = 0x05;
constexpr uint16_t kCarryFlag = 0x0001;

void setCarry(Registers& registers, bool carry) {
    const auto flags = static_cast<uint16_t>(registers.flags);
    registers.flags = static_cast<int16_t>(carry ? flags | kCarryFlag : flags & ~kCarryFlag);
}

// When every clock device that could read the date refused it, nothing is left to read: the
// user is told what to do about it. `why` is why the last device could not take it over.
[[noreturn]] void failUnreadableClock(int why) {
    std::string text = "the kernel refused to read the clock " + posix::hostSettings().rtcDevice +
                       ", which holds no real date; ";
    if (why == EPERM || why == EACCES) {
        text +=
            "run yearkeep as root, which then reads the clock's registers itself, or set the "
            "date in the firmware setup";
    } else {
        text += "set its date in the firmware setup, or as root with hwclock --set";
    }
    posix::recordCallOutcome(posix::failureInWords(text));
    raiseError(kErrorDeviceIo);
}

// A clock that keeps an impossible date (what a damaged one does) is refused by the kernel; on
// a PC its registers are then read as the BIOS reads them, so that the damaged bytes reach the
// check as they stand.
void readClock(bool date, Registers& registers) {
    posix::CmosClockBytes bytes{};
    const posix::ClockAnswer answer = posix::readClockDevices(bytes);
    if (answer.error != 0 && !answer.handedOn) {
        posix::failClock("reading the clock", answer.error, kErrorDeviceIo);
    }
    if (answer.error != 0) {
        failUnreadableClock(answer.error == posix::kHandedOn ? ENODEV : answer.error);
    }
    if (date) {
        posix::putDateIntoRegisters(bytes, registers);
    } else {
        posix::putTimeIntoRegisters(bytes, registers);
    }
    setCarry(registers, false);
}

// Function 05h: a date that no device takes is refused; a refusal is never passed over, or the
// run would report a repair that did not happen.
void setClockDate(Registers& registers) {
    const posix::ClockAnswer answer = posix::setClockDevicesDate(posix::dateOfRegisters(registers));
    if (answer.error == 0) {
        // The lines that tell the repair are, under systemd, notices of a change.
        posix::raiseLinePriority(posix::kJournalNotice);
        return;
    }
    const std::string& device = posix::hostSettings().rtcDevice;
    const int error = answer.handedOn || answer.error == posix::kHandedOn ? EINVAL : answer.error;
    if (error == EINVAL || error == ERANGE) {
        posix::recordCallOutcome(
            posix::HostFailure{device, "setting the clock", error,
                               posix::refusedClockDate(registers, posix::recordPath())});
        raiseError(kErrorDeviceIo);
    }
    const bool denied = error == EACCES || error == EPERM;
    posix::failClock("setting the clock", error, denied ? kErrorPermissionDenied : kErrorDeviceIo);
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
    // A service that fails raises its error with the cause recorded; one that returns succeeded.
    posix::recordCallOutcome({});
    out = registers;
}
