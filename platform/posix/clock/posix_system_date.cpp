// The system date on the host's own clock: read as the local date, set with clock_settime at
// the same time of day.
#include <cerrno>
#include <ctime>
#include <string>

#include "console/frame.h"
#include "platform/posix/clock/host_date.h"
#include "platform/posix/explanations.h"
#include "platform/posix/host.h"
#include "platform/system_date.h"

namespace {

// The date a dry run would have set, which later reads then see.
bool pretending = false;
SystemDate pretendedDate{};

// Without the privilege the date stays as it was, and the run must not say that it changed it.
// Not inlined: a dry run's refusal is then reported from the same place as the real one.
[[noreturn, gnu::noinline]] void refuseSystemDate(int error) {
    posix::noteHostFailure("setting the system date", error);
    raiseError(kErrorPermissionDenied);
}

}  // namespace

SystemDate getSystemDate() {
    if (pretending) {
        return pretendedDate;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        return posix::systemDateOfHostDate(posix::kFirstSystemYear, 1, 1);
    }
    return posix::systemDateOfHostDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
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
    if (posix::hostSettings().dryRun) {
        const std::string what = "set the system date to " + posix::dateText(year, month, day) +
                                 ", keeping its time of day";
        if (!posix::maySetClocks()) {
            // A dry run stops where the real run would be refused, as the kernel refuses it.
            posix::noteDryRunStop(what);
            refuseSystemDate(EPERM);
        }
        posix::noteDryRunWrite(what);
        pretending = true;
        pretendedDate = SystemDate{year, month, day};
        return true;
    }
    const timespec target{moved, now.tv_nsec};
    if (clock_settime(CLOCK_REALTIME, &target) != 0) {
        const int error = errno;
        if (error == EPERM || error == EACCES) {
            refuseSystemDate(error);
        }
        posix::noteHostFailureText(posix::refusedSystemDate(year, month, day, error));
        return false;
    }
    posix::clearHostFailure();
    posix::noteSystemDateWritten(posix::dateText(year, month, day));
    return true;
}
