// The system date on the host's clock as the set of operations chosen at the start gives it
// (system_clock.h): the local date, set at the same time of day.
#include <cerrno>
#include <ctime>
#include <string>

#include "console/frame.h"
#include "platform/posix/clock/host_date.h"
#include "platform/posix/clock/system_clock.h"
#include "platform/posix/explanations.h"
#include "platform/posix/host.h"
#include "platform/system_date.h"

namespace {

const posix::SystemClockOperations* chosen = &posix::realSystemClock();

// Without the privilege the date stays as it was, and the run must not say that it changed it.
// Not inlined: a dry run's refusal is then reported from the same place as the real one.
[[noreturn, gnu::noinline]] void refuseSystemDate(int error) {
    posix::noteHostFailure("setting the system date", error);
    raiseError(kErrorPermissionDenied);
}

}  // namespace

void posix::chooseSystemClock(const SystemClockOperations& operations) {
    chosen = &operations;
}

SystemDate getSystemDate() {
    int year = 0;
    int month = 0;
    int day = 0;
    chosen->today(year, month, day);
    return posix::systemDateOfHostDate(year, month, day);
}

bool setSystemDate(int16_t year, int16_t month, int16_t day) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t moved = 0;
    if (!posix::isSystemDate(year, month, day) ||
        !posix::sameTimeOnDate(now.tv_sec, year, month, day, moved)) {
        posix::noteHostFailureText(posix::refusedSystemDate(year, month, day, 0));
        return false;
    }
    const int error = chosen->set(timespec{moved, now.tv_nsec}, year, month, day);
    if (error == 0) {
        return true;
    }
    if (error == EPERM || error == EACCES) {
        refuseSystemDate(error);
    }
    posix::noteHostFailureText(posix::refusedSystemDate(year, month, day, error));
    return false;
}

// Setting the system clock leaves the RTC alone: the repair writes it itself.
bool setSystemDateWritesClock() {
    return false;
}

// The system clock follows the repaired RTC whole, as the kernel sets it from the RTC at boot.
const bool kSystemDateFollowsClock = true;
