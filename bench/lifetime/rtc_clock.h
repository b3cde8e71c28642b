#pragma once
// The PC's battery-backed clock between boots. The chip counts a two-digit year and takes
// every fourth one as a leap year; the century byte is the BIOS's, and the chip never
// changes it. A clock whose year is wrong therefore also counts its own leap days.
#include <array>
#include <cstdint>

#include "bench/lifetime/calendar.h"

namespace lifetime {

struct RtcClock {
    int century = 20;
    int yearOfCentury = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A clock set right at that moment.
RtcClock clockAt(Moment moment);
int fullYear(const RtcClock& clock);

// The seven packed-BCD bytes the simulated PC takes: century, year, month, day, hour, minute,
// second; and back, digit by digit as the program reads them.
std::array<uint8_t, 7> bytesOf(const RtcClock& clock);
RtcClock clockOf(const std::array<uint8_t, 7>& bytes);

// Lets the clock run for `seconds` on its own calendar.
void runOn(RtcClock& clock, int64_t seconds);

}  // namespace lifetime
