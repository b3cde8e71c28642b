// The RTC's time scale from /etc/adjtime, and the moments of its fields in either scale.
#include "platform/posix/clock/rtc_time_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(RtcTimeScale, IsLocalOnlyWhereTheThirdLineOfAdjtimeSaysSo) {
    struct Case {
        const char* text;
        bool local;
    };
    // The word must stand on the third line and in capitals. A missing last line end or a CR
    // before it does no harm, while a file that is too short, or empty, counts as UTC.
    const Case cases[] = {
        {"0.000000 1766620800 0.000000\n1766620800\nLOCAL\n", true},
        {"0.0 0 0.0\n0\nLOCAL", true},
        {"0.0 0 0.0\r\n0\r\nLOCAL\r\n", true},
        {"0.0 0 0.0\n0\nUTC\n", false},
        {"0.0 0 0.0\n0\n", false},
        {"LOCAL\n", false},
        {"", false},
        {"0.0 0 0.0\n0\nlocal\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::adjtimeSaysLocal(c.text), c.local) << c.text;
    }
}

TEST(RtcTimeScale, GivesTheMomentOfTheFieldsInEitherScale) {
    // POSIX zone strings count westward, so CET-1 is one hour ahead of UTC. Summer time runs from
    // March to October, which leaves the December date below at that single hour. The C library
    // takes up the changed variable at tzset.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const posix::ClockFields december{2026, 12, 27, 10, 0, 4};
    time_t utc = 0;
    time_t local = 0;
    ASSERT_TRUE(posix::momentOfFields(december, false, utc));
    ASSERT_TRUE(posix::momentOfFields(december, true, local));
    EXPECT_EQ(utc, 1798365604);
    EXPECT_EQ(utc - local, 3600) << "10:00 in Central Europe is 09:00 UTC";
    const posix::ClockFields back = posix::fieldsOfMoment(local, true);
    EXPECT_EQ(posix::fieldsText(back), "2026-12-27 10:00:04");
    EXPECT_EQ(posix::fieldsText(posix::fieldsOfMoment(local, false)), "2026-12-27 09:00:04");
    // The zone belongs to the whole process, so later tests would otherwise still run in Central
    // European time.
    unsetenv("TZ");
    tzset();
}

TEST(RtcTimeScale, ComparesDatesFieldByField) {
    // The first differing field decides: 1 January 2027 is later although its other fields are
    // smaller, and 31 May is earlier although its day and time are larger. Equal dates are not
    // later.
    const posix::ClockFields record{2026, 6, 15, 8, 30, 12};
    EXPECT_TRUE(posix::isLater({2026, 6, 15, 8, 30, 13}, record));
    EXPECT_TRUE(posix::isLater({2027, 1, 1, 0, 0, 0}, record));
    EXPECT_FALSE(posix::isLater(record, record));
    EXPECT_FALSE(posix::isLater({2026, 5, 31, 23, 59, 59}, record));
}

}  // namespace
