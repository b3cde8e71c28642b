// The system date in a dry run: read from the host's clock until the run would have set it, and
// then the date it would have set. The run stops where the real one would be refused, as the
// kernel refuses a process without the privilege.
#include <cerrno>
#include <string>

#include "platform/posix/clock/rtc_time_scale.h"
#include "platform/posix/clock/system_clock.h"
#include "platform/posix/explanations.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

bool pretending = false;
int pretendedYear = 0;
int pretendedMonth = 0;
int pretendedDay = 0;

void dryRunToday(int& year, int& month, int& day) {
    if (!pretending) {
        realSystemClock().today(year, month, day);
        return;
    }
    year = pretendedYear;
    month = pretendedMonth;
    day = pretendedDay;
}

int setDryRunClock(const timespec& target, int16_t year, int16_t month, int16_t day) {
    const bool local = rtcKeepsLocalTime();
    const std::string what = "set the system clock to " +
                             fieldsText(fieldsOfMoment(target.tv_sec, local)) + " (" +
                             scaleName(local) + ")";
    if (!maySetClocks()) {
        noteDryRunStop(what);
        return EPERM;
    }
    noteDryRunWrite(what);
    pretending = true;
    pretendedYear = year;
    pretendedMonth = month;
    pretendedDay = day;
    return 0;
}

const SystemClockOperations kDryRunSystemClock{dryRunToday, setDryRunClock};

}  // namespace

const SystemClockOperations& dryRunSystemClock() {
    return kDryRunSystemClock;
}

}  // namespace posix
