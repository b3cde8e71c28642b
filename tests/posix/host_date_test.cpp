/*
 * Checks the calendar arithmetic behind the system date: which dates are accepted, how a host date
 * out of range is clamped, how a moment is carried to another day, and how days are numbered. The
 * first two tests walk tables of literal dates and print the date that failed. The last two
 * compare single results with known values, and the one that works with moments fixes the time
 * zone first.
 */
#include "platform/posix/clock/host_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(HostDate, KeepsOnlyTheSystemsYearsAndRealDates) {
    struct DateCase {
        int year, month, day;
        bool accepted;
    };
    const DateCase cases[] = {
        {1980, 1, 1, true},   {2099, 12, 31, true}, {1979, 12, 31, false}, {2100, 1, 1, false},
        {2000, 2, 29, true},  {2001, 2, 29, false}, {1900, 3, 7, false},   {2001, 4, 31, false},
        {2001, 0, 10, false}, {2001, 13, 1, false}, {2001, 1, 0, false},   {2024, 2, 29, true},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(posix::isSystemDate(c.year, c.month, c.day), c.accepted)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(HostDate, ReadsAHostDateOutsideTheSystemsYearsAsItsNearestEnd) {
    struct ReadCase {
        int year, month, day;
        int16_t systemYear, systemMonth, systemDay;
    };
    const ReadCase cases[] = {
        {1970, 1, 1, 1980, 1, 1},  // a board that started without a clock
        {1979, 12, 31, 1980, 1, 1},   {1980, 1, 1, 1980, 1, 1},   {2005, 6, 15, 2005, 6, 15},
        {2099, 12, 31, 2099, 12, 31}, {2100, 1, 1, 2099, 12, 31}, {2150, 7, 4, 2099, 12, 31},
    };
    for (const ReadCase& c : cases) {
        // The whole date is clamped, not just the year: 2150-07-04 becomes 2099-12-31, not
        // 2099-07-04.
        const SystemDate date = posix::systemDateOfHostDate(c.year, c.month, c.day);
        EXPECT_EQ(date.year, c.systemYear) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(date.month, c.systemMonth) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(date.day, c.systemDay) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(HostDate, MovesAMomentToAnotherDateAtTheSameTimeOfDay) {
    // Only the time-zone setting of this process changes; nothing reads the machine's clock.
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed TZ here; the literal seconds below are right only in UTC.
    tzset();
    const time_t moment = 3930021012;  // 2094-07-15 08:30:12 UTC
    time_t moved = 0;
    ASSERT_TRUE(posix::sameTimeOnDate(moment, 2021, 1, 15, moved));
    // 3930021012 is 30612 seconds past its midnight, 8*3600 + 30*60 + 12, and the expected value
    // is the midnight of 2021-01-15, 1610668800, plus the same 30612.
    EXPECT_EQ(moved, 1610699412);  // 2021-01-15 08:30:12 UTC
    ASSERT_TRUE(posix::sameTimeOnDate(moment, 2000, 2, 29, moved));
    EXPECT_EQ(moved, 951813012);
}

TEST(HostDate, CountsTheDaysOfTheWeekAndOfTheYear) {
    // Weekdays count from Sunday as 0, so this Friday is 5. Days of the year count from 0 too: 1
    // March 2001 follows 31 + 28 days and is 59, and the last day of a leap year is 365.
    EXPECT_EQ(posix::dayOfWeek(2021, 1, 15), 5);
    EXPECT_EQ(posix::dayOfWeek(2000, 1, 1), 6);
    EXPECT_EQ(posix::dayOfWeek(1970, 1, 1), 4);
    EXPECT_EQ(posix::dayOfYear(2000, 12, 31), 365);
    EXPECT_EQ(posix::dayOfYear(2001, 3, 1), 59);
}

}  // namespace
