// The clock between boots: the chip's own calendar, and the bytes the simulated PC takes.
#include "bench/lifetime/rtc_clock.h"

#include <gtest/gtest.h>

namespace lifetime {
namespace {

RtcClock clock(int century, int year, int month, int day, int hour, int minute, int second) {
    RtcClock c;
    c.century = century;
    c.yearOfCentury = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return c;
}

// Compares the packed bytes because RtcClock has no comparison of its own; they cover all seven
// fields, and a failure prints them.
void expectSame(const RtcClock& expected, const RtcClock& actual, const std::string& name) {
    EXPECT_EQ(bytesOf(expected), bytesOf(actual)) << name;
}

TEST(RtcClock, RunsOnItsOwnCalendar) {
    struct Case {
        const char* name;
        RtcClock start;
        int64_t seconds;
        RtcClock expected;
    };
    // 2094 is no leap year because 94 leaves 2 when divided by 4. From 99 the year wraps to 00
    // while the century stays 20, so the clock reads 2000. The 1826 days are 5 * 365 + 1, with 29
    // February 2032 as the one leap day.
    const Case cases[] = {
        {"leap day of 2024", clock(20, 24, 2, 28, 23, 59, 59), 1, clock(20, 24, 2, 29, 0, 0, 0)},
        {"no leap day in 2094", clock(20, 94, 2, 28, 12, 0, 0), kSecondsPerDay,
         clock(20, 94, 3, 1, 12, 0, 0)},
        // The chip takes every fourth year of the century as a leap year, year 00 too.
        {"a leap day in year 00", clock(21, 0, 2, 28, 12, 0, 0), kSecondsPerDay,
         clock(21, 0, 2, 29, 12, 0, 0)},
        {"the century byte stays", clock(20, 99, 12, 31, 23, 59, 59), 1,
         clock(20, 0, 1, 1, 0, 0, 0)},
        {"a month of 30 days", clock(20, 27, 4, 30, 8, 0, 0), kSecondsPerDay,
         clock(20, 27, 5, 1, 8, 0, 0)},
        {"five years in store", clock(20, 30, 6, 15, 9, 30, 0), 1826 * kSecondsPerDay,
         clock(20, 35, 6, 15, 9, 30, 0)},
    };
    for (const Case& c : cases) {
        RtcClock running = c.start;
        runOn(running, c.seconds);
        expectSame(c.expected, running, c.name);
    }
}

// The clock is set once and never corrected, so an error in any step would carry on into the later
// ones. The dates reach no century year, so the chip's leap years match the true calendar
// throughout.
TEST(RtcClock, RightClockKeepsTheTrueDateOverALifetime) {
    Moment previous = momentOf(CivilDate{2026, 12, 25}, 12 * 3600);
    RtcClock running = clockAt(previous);
    for (int step = 1; step <= 20 * 366; ++step) {
        // Steps last 21 to 27 hours, and the offsets of seven steps add up to zero, so the time of
        // day wanders between 09:00 and 15:00.
        const Moment now = previous + kSecondsPerDay + (step % 7) * 3600 - 3 * 3600;
        runOn(running, now - previous);
        previous = now;
        ASSERT_EQ(bytesOf(clockAt(now)), bytesOf(running)) << "step " << step;
    }
}

TEST(RtcClock, BytesArePackedDecimal) {
    const RtcClock c = clock(20, 94, 12, 31, 23, 59, 8);
    // Each hex digit is one decimal digit: 94 becomes 0x94, not its binary value 0x5E, and second
    // 8 keeps a leading zero.
    const std::array<uint8_t, 7> bytes{0x20, 0x94, 0x12, 0x31, 0x23, 0x59, 0x08};
    EXPECT_EQ(bytes, bytesOf(c));
    expectSame(c, clockOf(bytes), "round trip");
    EXPECT_EQ(2094, fullYear(clockOf(bytes)));
}

}  // namespace
}  // namespace lifetime
