// The host's own clock: read as the local date, set with clock_settime.
#include <cerrno>
#include <ctime>

#include "platform/posix/clock/host_date.h"
#include "platform/posix/clock/system_clock.h"
#include "platform/posix/explanations.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

// The date is that of the host's local time zone. When the moment cannot be converted, the caller
// still gets a complete date, 1 January of kFirstSystemYear.
void hostToday(int& year, int& month, int& day) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        year = kFirstSystemYear;
        month = 1;
        day = 1;
        return;
    }
    // The library counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

int setHostClock(const timespec& target, int16_t year, int16_t month, int16_t day) {
    if (clock_settime(CLOCK_REALTIME, &target) != 0) {
        return errno;
    }
    // Noted only once the kernel has taken the new time, so a refused set leaves no note.
    noteSystemDateWritten(dateText(year, month, day));
    return 0;
}

const SystemClockOperations kRealSystemClock{hostToday, setHostClock};

}  // namespace

const SystemClockOperations& realSystemClock() {
    return kRealSystemClock;
}

}  // namespace posix
