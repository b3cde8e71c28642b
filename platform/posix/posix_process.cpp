// The process services on the host: the command tail, the report output, the key wait of the
// error prompt and the real end of the process.
#include <time.h>

#include <cerrno>
#include <string>

#include "console/frame.h"
#include "platform/posix/host.h"
#include "platform/posix/journal_lines.h"
#include "platform/posix/terminal/keyboard_input.h"
#include "platform/posix/terminal/screen.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/process.h"

namespace {

// The host offers every service the program asks about; it answers as the newest system the
// program knows of.
constexpr uint16_t kReportedSystemVersion = 0x0616;
constexpr long kShortPauseNanoseconds = 100'000'000;
constexpr int kKeyWaitPollMilliseconds = 50;

std::string tail;

}  // namespace

TextView commandLineText() {
    // The tail as the operating system hands it over, closed by a CR.
    tail = posix::hostSettings().commandTail;
    if (tail.size() > static_cast<size_t>(kMaxTextLength - 1)) {
        tail.resize(static_cast<size_t>(kMaxTextLength - 1));
    }
    tail.push_back('\r');
    return TextView{tail.data(), static_cast<int16_t>(tail.size())};
}

uint16_t operatingSystemVersion() {
    return kReportedSystemVersion;
}

// The host has no interrupts to point at the program: a division by zero or an overflow cannot
// reach the hardware's traps, and device faults come back as error numbers.
void installFaultTraps() {}
void restoreFaultTraps() {}

// Only the error report and the end of a break come this way: under systemd they are errors.
void writeReportText(TextView text) {
    posix::raiseLinePriority(posix::kJournalError);
    posix::writeThroughSystem(text);
}

void shortPause() {
    posix::flushOutput();
    timespec pause{0, kShortPauseNanoseconds};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void waitAnyKey() {
    posix::flushOutput();
    posix::pumpKeyboard(0);
    posix::clearKeyBuffer();
    const long signalsBefore = posix::stopSignalCount();
    // The wait ends with a key, with a request to stop, or when the terminal has gone.
    while (!posix::keyInBuffer() && !posix::keyboardGone() &&
           posix::stopSignalCount() == signalsBefore && posix::keyboardDescriptor() >= 0) {
        posix::pumpKeyboard(kKeyWaitPollMilliseconds);
    }
    posix::clearKeyBuffer();
}

[[noreturn]] void exitProcess(uint8_t status) {
    posix::endHostProcess(status, lastError());
}

// Code addresses counted from a function of the program itself, so that the address is the
// same in every run of one build wherever the host loads it.
ReportAddress reportAddressOf(ErrorLocation location) {
    const auto base = reinterpret_cast<uintptr_t>(&reportAddressOf);
    const auto distance =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(location.codeAddress) - base);
    return ReportAddress{static_cast<uint16_t>(distance >> 16), static_cast<uint16_t>(distance)};
}
