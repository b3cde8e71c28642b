/*
 * Models a clock chip that stores two-digit fields and keeps its own simplified calendar. clockAt
 * sets it from true time, runOn advances it by the chip's rules, and bytesOf and clockOf carry it
 * to and from the packed bytes the simulated PC uses. The century is a separate field that runOn
 * leaves alone.
 */
#include "bench/lifetime/rtc_clock.h"

namespace lifetime {

namespace {

// Puts one decimal digit in each half of the byte: 94 becomes 0x94. The value must be 0 to 99.
uint8_t packed(int value) {
    return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

// A half above 9 counts at face value: 0x1F gives 25.
int unpacked(uint8_t byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

// The chip's month lengths: February has 29 days in every year of century divisible by 4.
// A month outside 1 to 12 runs to 31, then on to the next.
int chipMonthLength(int yearOfCentury, int month) {
    if (month == 2) {
        // Year 0 of any century has 29 days here, also in 1900, where isLeapYear says no.
        return yearOfCentury % 4 == 0 ? 29 : 28;
    }
    if (month == 4 || month == 6 || month == 9 || month == 11) {
        return 30;
    }
    return 31;
}

}  // namespace

RtcClock clockAt(Moment moment) {
    const CivilDate date = dateOf(moment);
    // Never negative, even before 1970, because dateOf rounds down.
    const int64_t secondOfDay = moment - daysFromCivil(date) * kSecondsPerDay;
    RtcClock clock;
    clock.century = date.year / 100;
    clock.yearOfCentury = date.year % 100;
    clock.month = date.month;
    clock.day = date.day;
    clock.hour = static_cast<int>(secondOfDay / 3600);
    clock.minute = static_cast<int>(secondOfDay / 60 % 60);
    clock.second = static_cast<int>(secondOfDay % 60);
    return clock;
}

int fullYear(const RtcClock& clock) {
    return clock.century * 100 + clock.yearOfCentury;
}

std::array<uint8_t, 7> bytesOf(const RtcClock& clock) {
    return {packed(clock.century), packed(clock.yearOfCentury), packed(clock.month),
            packed(clock.day),     packed(clock.hour),          packed(clock.minute),
            packed(clock.second)};
}

RtcClock clockOf(const std::array<uint8_t, 7>& bytes) {
    RtcClock clock;
    clock.century = unpacked(bytes[0]);
    clock.yearOfCentury = unpacked(bytes[1]);
    clock.month = unpacked(bytes[2]);
    clock.day = unpacked(bytes[3]);
    clock.hour = unpacked(bytes[4]);
    clock.minute = unpacked(bytes[5]);
    clock.second = unpacked(bytes[6]);
    return clock;
}

// Expects zero or more seconds; whole days are split off first and then spent month by month.
void runOn(RtcClock& clock, int64_t seconds) {
    int64_t total = clock.hour * 3600 + clock.minute * 60 + clock.second + seconds;
    int64_t days = total / kSecondsPerDay;
    total %= kSecondsPerDay;
    clock.hour = static_cast<int>(total / 3600);
    clock.minute = static_cast<int>(total / 60 % 60);
    clock.second = static_cast<int>(total % 60);
    while (days > 0) {
        const int length = chipMonthLength(clock.yearOfCentury, clock.month);
        // A day past the month's end has none left, so the next midnight leads to the 1st.
        const int64_t left = clock.day < length ? length - clock.day : 0;
        if (days <= left) {
            clock.day += static_cast<int>(days);
            return;
        }
        // The extra day is the step onto the 1st: 30 January plus 5 days leaves 3, giving 4
        // February.
        days -= left + 1;
        clock.day = 1;
        if (++clock.month > 12) {
            clock.month = 1;
            // From 99 the year wraps to 0 with no carry, so 1999 runs on to 1900.
            clock.yearOfCentury = (clock.yearOfCentury + 1) % 100;
        }
    }
}

}  // namespace lifetime
