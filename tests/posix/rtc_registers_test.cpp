/*
 * Checks the conversion between the kernel's rtc_time and register values in packed BCD, where
 * each decimal digit fills four bits. One direction writes a time or a date into CX and DX; the
 * other takes a date back out of them into an existing rtc_time. That second direction can refuse,
 * and the tests hold it to leaving the year untouched when it does.
 */
#include "platform/posix/clock/rtc_registers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Takes the calendar year and a month from 1 to 12, while rtc_time counts years from 1900 and
// months from 0: January 2094 is stored as 194 and 0. The weekday and day of the year stay 0.
rtc_time clockTime(int year, int month, int day, int hour, int minute, int second) {
    rtc_time time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// Without the cast, a field of 0x8000 or more would compare as a negative number against the hex
// literals.
uint16_t bits(int16_t field) {
    return static_cast<uint16_t>(field);
}
int16_t field(uint16_t bits) {
    return static_cast<int16_t>(bits);
}

TEST(RtcRegisters, GiveTheTimeAsFunction02hDoes) {
    // DL starts as 0xFF, so the 0x0700 expected below proves that the low byte is cleared.
    Registers registers{0x0200, 0x1111, 0, 0x00FF, 0, 0, 0, 0};
    posix::putTimeIntoRegisters(clockTime(2094, 1, 15, 23, 59, 7), registers);
    EXPECT_EQ(bits(registers.cx), 0x2359);
    EXPECT_EQ(bits(registers.dx), 0x0700);  // DL, the summer-time flag, is 0
    EXPECT_EQ(bits(registers.ax), 0x0200);
    EXPECT_EQ(bits(registers.bx), 0x1111);  // the other registers stay as they were
}

TEST(RtcRegisters, GiveTheDateAsFunction04hDoes) {
    struct DateCase {
        int year, month, day;
        uint16_t cx, dx;
    };
    // The digits read the same in hex: 1999-12-31 gives CX 0x1999 and DX 0x1231, month in the high
    // byte and day in the low one.
    const DateCase cases[] = {
        {2094, 1, 15, 0x2094, 0x0115},
        {1999, 12, 31, 0x1999, 0x1231},
        {2000, 2, 29, 0x2000, 0x0229},
        {1970, 1, 1, 0x1970, 0x0101},
    };
    for (const DateCase& c : cases) {
        Registers registers{};
        posix::putDateIntoRegisters(clockTime(c.year, c.month, c.day, 8, 30, 12), registers);
        EXPECT_EQ(bits(registers.cx), c.cx) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(bits(registers.dx), c.dx) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(RtcRegisters, TakeTheDateOfFunction05hAndKeepTheTimeOfDay) {
    // The weekday and day of the year start at 0, so the 5 and 14 expected below must come from
    // the new date.
    rtc_time time = clockTime(2094, 1, 15, 8, 30, 12);
    const Registers registers{0x0500, 0, field(0x2021), field(0x0115), 0, 0, 0, 0};
    ASSERT_TRUE(posix::takeDateFromRegisters(registers, time));
    EXPECT_EQ(time.tm_year, 2021 - 1900);
    EXPECT_EQ(time.tm_mon, 0);
    EXPECT_EQ(time.tm_mday, 15);
    EXPECT_EQ(time.tm_hour, 8);
    EXPECT_EQ(time.tm_min, 30);
    EXPECT_EQ(time.tm_sec, 12);
    EXPECT_EQ(time.tm_wday, 5);  // 15 January 2021 was a Friday
    EXPECT_EQ(time.tm_yday, 14);
}

TEST(RtcRegisters, RefuseDatesThatTheClockCannotHold) {
    struct RefusedCase {
        uint16_t cx, dx;
        const char* why;
    };
    const RefusedCase cases[] = {
        {0x2021, 0x0015, "month 0"},
        {0x2021, 0x1301, "month 13"},
        {0x2021, 0x0100, "day 0"},
        {0x2021, 0x0229, "29 February of a common year"},
        {0x2021, 0x0431, "31 April"},
        {0x2021, 0x1A01, "a month byte that is not BCD"},
        {0x20A1, 0x0101, "a year byte that is not BCD"},
        {0x1969, 0x1231, "a year before the kernel's clocks begin"},
        {0xF999, 0x0101, "a negative year"},
    };
    for (const RefusedCase& c : cases) {
        rtc_time time = clockTime(2005, 6, 15, 8, 30, 12);
        const Registers registers{0x0500, 0, field(c.cx), field(c.dx), 0, 0, 0, 0};
        EXPECT_FALSE(posix::takeDateFromRegisters(registers, time)) << c.why;
        EXPECT_EQ(time.tm_year, 2005 - 1900) << c.why << ": the time is left alone";
    }
    // 2000 is a leap year, so the 0x0229 refused above for 2021 is accepted here.
    rtc_time leapDay{};
    EXPECT_TRUE(posix::takeDateFromRegisters(
        Registers{0x0500, 0, field(0x2000), field(0x0229), 0, 0, 0, 0}, leapDay));
}

}  // namespace
