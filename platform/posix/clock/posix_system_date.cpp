// The system date on the host's clock as the set of operations chosen at the start gives it
// (system_clock.h): read as the local date; after a repair set to the repaired RTC's whole date
// and time, in the RTC's time scale, as the kernel sets it from the RTC at boot.
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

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
    posix::recordCallOutcome(posix::failureFromErrno("setting the system clock", "", error));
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

posix::HostFailure refusedDate(int year, int month, int day, int error) {
    return posix::failureInWords(posix::refusedSystemDate(year, month, day, error));
}

// The host's clock set to `target`, the moment of that date: nothing, or why not; a missing
// privilege is raised, never taken for a refused date.
posix::HostOutcome setHostClock(const timespec& target, int year, int month, int day) {
    const int error = chosen->set(target, static_cast<int16_t>(year), static_cast<int16_t>(month),
                                  static_cast<int16_t>(day));
    if (error == EPERM || error == EACCES) {
        refuseSystemDate(error);
    }
    if (error != 0) {
        return refusedDate(year, month, day, error);
    }
    return std::nullopt;
}

// The year of the date asked for, at the system clock's own time of day on that date.
posix::HostOutcome setSystemYear(int year, int month, int day) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t moved = 0;
    if (!posix::isSystemDate(year, month, day) ||
        !posix::sameTimeOnDate(now.tv_sec, year, month, day, moved)) {
        return refusedDate(year, month, day, 0);
    }
    return setHostClock(timespec{moved, now.tv_nsec}, year, month, day);
}

// The system clock set from the repaired RTC, as setSystemDate tells it below.
posix::HostOutcome followRepairedClock(int16_t year, int16_t month, int16_t day) {
    posix::ClockFields rtc{};
    if (!repairedClockFields(year, rtc)) {
        return posix::failureInWords("the system clock was not set: the clock " +
                                     posix::hostSettings().rtcDevice +
                                     " could not be read again after the repair");
    }
    if (!posix::isSystemDate(rtc.year, rtc.month, rtc.day)) {
        return setSystemYear(year, month, day);
    }
    const bool local = posix::rtcKeepsLocalTime();
    time_t moment = 0;
    if (!posix::momentOfFields(rtc, local, moment)) {
        return refusedDate(rtc.year, rtc.month, rtc.day, 0);
    }
    timespec was{};
    clock_gettime(CLOCK_REALTIME, &was);
    posix::HostOutcome set = setHostClock(timespec{moment, 0}, rtc.year, rtc.month, rtc.day);
    if (set) {
        return set;
    }
    if (!posix::hostSettings().dryRun) {
        posix::noteSystemClockFollowed(
            "the system clock was " + posix::fieldsText(posix::fieldsOfMoment(was.tv_sec, local)) +
            " and is now " + posix::fieldsText(rtc) + ", the RTC's date and time (" +
            posix::scaleName(local) + ")");
    }
    return std::nullopt;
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

// The date asked for is the repaired year with the month and day that the system showed. The
// system clock takes the RTC's own month, day and time of day with that year; where the RTC
// holds no real date (a damaged month or day, written back as it stood), it keeps its own
// month, day and time of day and takes only the year, as a PC's DOS date does.
bool setSystemDate(int16_t year, int16_t month, int16_t day) {
    posix::HostOutcome outcome = followRepairedClock(year, month, day);
    const bool accepted = !outcome;
    posix::recordCallOutcome(std::move(outcome));
    return accepted;
}

// Setting the system clock leaves the RTC alone: the repair writes it itself.
bool setSystemDateWritesClock() {
    return false;
}
