#include "platform/posix/clock/host_date.h"

#include "platform/host/calendar.h"

namespace posix {

int dayOfYear(int year, int month, int day) {
    int days = day - 1;
    for (int m = 1; m < month; ++m) {
        days += host::daysInMonth(year, m);
    }
    return days;
}

int dayOfWeek(int year, int month, int day) {
    // Days since 1 January of the year 1, a Monday in the proleptic Gregorian calendar; one
    // more makes Sunday 0.
    const long before = year - 1;
    const long days =
        before * 365 + before / 4 - before / 100 + before / 400 + dayOfYear(year, month, day) + 1;
    return static_cast<int>(days % 7);
}

bool isSystemDate(int year, int month, int day) {
    return year >= kFirstSystemYear && year <= kLastSystemYear && month >= 1 && month <= 12 &&
           day >= 1 && day <= host::daysInMonth(year, month);
}

SystemDate systemDateOfHostDate(int year, int month, int day) {
    if (year < kFirstSystemYear) {
        return SystemDate{kFirstSystemYear, 1, 1};
    }
    if (year > kLastSystemYear) {
        return SystemDate{kLastSystemYear, 12, 31};
    }
    return SystemDate{static_cast<int16_t>(year), static_cast<int16_t>(month),
                      static_cast<int16_t>(day)};
}

bool sameTimeOnDate(time_t now, int year, int month, int day, time_t& moved) {
    tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return false;
    }
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // The time of day is the same on the wall clock; whether summer time applies on the new
    // date is for the host to work out.
    local.tm_isdst = -1;
    const time_t result = mktime(&local);
    if (result == static_cast<time_t>(-1)) {
        return false;
    }
    moved = result;
    return true;
}

}  // namespace posix
