/*
 * Finds leap years and month lengths by the Gregorian rules.
 */
#include "platform/host/calendar.h"

namespace host {

bool isLeapYear(int year) {
    // 1900 is a common year; 2000 is a leap year through the 400 rule.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace host
