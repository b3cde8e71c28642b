#pragma once
// The two sets of operations behind the system date, one of which is chosen at the start as the
// file operations are: the host's own clock, and the dry run, which reads it and keeps the date
// it would set in memory.
#include <ctime>

#include "platform/posix/wide_time.h"
#include "platform/system_date.h"

namespace posix {

struct SystemClockOperations {
    // Today's date on the host's clock in the local time zone, as year, month and day.
    void (*today)(int& year, int& month, int& day);
    // The host's clock set to `target`, the date of year, month and day at the same time of
    // day: 0, or the error.
    int (*set)(const timespec& target, int16_t year, int16_t month, int16_t day);
};

const SystemClockOperations& realSystemClock();
const SystemClockOperations& dryRunSystemClock();

void chooseSystemClock(const SystemClockOperations& operations);

}  // namespace posix
