#pragma once
// The time scale of the real-time clock as the kernel and hwclock read it: UTC, unless the third
// line of /etc/adjtime says LOCAL. The system clock follows the repaired clock in that scale, and
// the record of the system clock's date is written in it, as the boot run reads the clock.
#include <ctime>
#include <string>

#include "platform/posix/wide_time.h"

namespace posix {

constexpr const char* kAdjtimePath = "/etc/adjtime";

// A date and time of day as the clock shows them.
struct ClockFields {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// Whether the text of an adjtime file says that the clock keeps local time.
bool adjtimeSaysLocal(const std::string& text);
// The same for this machine's /etc/adjtime; a missing file means UTC.
bool rtcKeepsLocalTime();

// The moment that the fields name in the scale; false when the host cannot represent it.
bool momentOfFields(const ClockFields& fields, bool local, time_t& moment);
ClockFields fieldsOfMoment(time_t moment, bool local);

// "2026-12-27 10:00:04".
std::string fieldsText(const ClockFields& fields);
// "UTC" or "local time".
const char* scaleName(bool local);

// Whether a is later than b.
bool isLater(const ClockFields& a, const ClockFields& b);

}  // namespace posix
