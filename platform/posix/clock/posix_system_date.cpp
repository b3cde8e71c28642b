// The system date on the host's clock as the set of operations chosen at the start gives it
// (system_clock.h): read as the local date; after a repair set to the repaired RTC's whole date
// and time, in the RTC's time scale, as the kernel sets it from the RTC at boot.
#include <cerrno>
#include <ctime>
#include <string>

#include "console/frame.h"
#include "platform/host/bcd.h"
#include "platform/posix/clock/clock_device.h"
#include "platform/posix/clock/host_date.h"
#include "platform/posix/clock/rtc_time_scale.h"
#include "platform/posix/clock/system_clock.h"
#include "platform/posix/explanations.h"
#include "platform/posix/host.h"
#include "platform/system_date.h"

// The system clock follows the repaired RTC whole, as the kernel sets it from the RTC at boot.
const bool kSystemDateFollowsClock = true;

namespace {

const posix::SystemClockOperations* chosen = &posix::realSystemClock();

// Without the privilege the date stays as it was, and the run must not say that it changed it.
// Not inlined: a dry run's refusal is then reported from the same place as the real one.
[[noreturn, gnu::noinline]] void refuseSystemDate(int error) {
    posix::noteHostFailure("setting the system clock", error);
    raiseError(kErrorPermissionDenied);
}

// The RTC's month, day and time of day as it holds them now, with the year that the repair
// gave it: after a repair it holds that date (a dry run leaves it as it was, with the same
// month and day and the old year).
bool repairedClockFields(int year, posix::ClockFields& fields) {
    posix::CmosClockBytes bytes{};
    if (posix::readClockDevices(bytes).error != 0) {
        return false;
    }
    fields.year = year;
    return host::unpackBcd(bytes.month, fields.month) && host::unpackBcd(bytes.day, fields.day) &&
           host::unpackBcd(bytes.hour, fields.hour) &&
           host::unpackBcd(bytes.minute, fields.minute) &&
           host::unpackBcd(bytes.second, fields.second);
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

// The date asked for is the repaired year with the month and day that the system showed; the
// system clock takes the RTC's own month, day and time of day with that year.
bool setSystemDate(int16_t year, int16_t, int16_t) {
    posix::ClockFields rtc{};
    if (!repairedClockFields(year, rtc)) {
        posix::noteHostFailureText("the system clock was not set: the clock " +
                                   posix::hostSettings().rtcDevice +
                                   " could not be read again after the repair");
        return false;
    }
    const bool local = posix::rtcKeepsLocalTime();
    time_t moment = 0;
    if (!posix::isSystemDate(rtc.year, rtc.month, rtc.day) ||
        !posix::momentOfFields(rtc, local, moment)) {
        posix::noteHostFailureText(posix::refusedSystemDate(rtc.year, rtc.month, rtc.day, 0));
        return false;
    }
    timespec was{};
    clock_gettime(CLOCK_REALTIME, &was);
    const int error = chosen->set(timespec{moment, 0}, static_cast<int16_t>(rtc.year),
                                  static_cast<int16_t>(rtc.month), static_cast<int16_t>(rtc.day));
    if (error == EPERM || error == EACCES) {
        refuseSystemDate(error);
    }
    if (error != 0) {
        posix::noteHostFailureText(posix::refusedSystemDate(rtc.year, rtc.month, rtc.day, error));
        return false;
    }
    if (!posix::hostSettings().dryRun) {
        posix::noteSystemClockFollowed(
            "the system clock was " + posix::fieldsText(posix::fieldsOfMoment(was.tv_sec, local)) +
            " and is now " + posix::fieldsText(rtc) + ", the RTC's date and time (" +
            posix::scaleName(local) + ")");
    }
    return true;
}

// Setting the system clock leaves the RTC alone: the repair writes it itself.
bool setSystemDateWritesClock() {
    return false;
}
