/*
 * Converts between civil dates, day numbers and seconds by integer arithmetic alone, with no
 * shared state. Moments pass through day numbers: momentOf builds on daysFromCivil, and dateOf
 * rounds down to a day before civilFromDays turns it into a date.
 */
#include "bench/lifetime/calendar.h"

namespace lifetime {

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table unchecked.
    return kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// Counted in 400-year eras that begin on 1 March, so that the leap day ends each era's year.
int64_t daysFromCivil(CivilDate date) {
    const int64_t year = date.month <= 2 ? date.year - 1 : date.year;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
    // Counts the days before the month from 1 March: April gives (153 + 2) / 5 = 31, May (306 + 2)
    // / 5 = 61.
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Leap days are taken out before dividing: day 1460, the first 29 February, gives 1459 / 365 =
    // 3, not 4.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return CivilDate{year, month, day};
}

Moment momentOf(CivilDate date, int64_t secondOfDay) {
    return daysFromCivil(date) * kSecondsPerDay + secondOfDay;
}

CivilDate dateOf(Moment moment) {
    // Division truncates toward zero, so negative moments are shifted first: -1 gives day -1,
    // 1969-12-31.
    const int64_t days =
        moment >= 0 ? moment / kSecondsPerDay : (moment - (kSecondsPerDay - 1)) / kSecondsPerDay;
    return civilFromDays(days);
}

CivilDate monthsLater(CivilDate from, int months, int day) {
    // Months are counted from year 0: November 1999 plus 3 is 24001, which gives year 2000, month
    // 2.
    const int index = from.year * 12 + (from.month - 1) + months;
    return CivilDate{index / 12, index % 12 + 1, day};
}

}  // namespace lifetime
