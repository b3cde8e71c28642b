#pragma once
// The true calendar that a lifetime's boots follow: civil dates and moments in seconds.
#include <cstdint>

namespace lifetime {

struct CivilDate {
    int year;
    int month;
    int day;
};

// Seconds from 1970-01-01 00:00:00, the timeline of the PC's owner.
using Moment = int64_t;

constexpr int64_t kSecondsPerDay = 86400;

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// Days from 1970-01-01 to the date, and back.
int64_t daysFromCivil(CivilDate date);
CivilDate civilFromDays(int64_t days);

Moment momentOf(CivilDate date, int64_t secondOfDay);
CivilDate dateOf(Moment moment);
// The date `months` calendar months after the first of the given date's month, on `day`.
CivilDate monthsLater(CivilDate from, int months, int day);

}  // namespace lifetime
