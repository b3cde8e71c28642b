#pragma once
#include <stdint.h>

// Ending the run: on DOS these calls always return. The Linux backend raises error 70 through
// the core's raiseError when it lacks the privilege to set the date, so that a refusal is
// never taken for an accepted date.

struct SystemDate {
    int16_t year;   // 1980 to 2099
    int16_t month;  // 1 to 12
    int16_t day;    // 1 to 31
};

// Whether the system's date follows the repaired clock after every repair. DOS keeps its own
// month and day and takes only a year that differs; the Linux system clock takes the repaired
// RTC's whole date and time, as the kernel does from the RTC at boot, whatever it showed.
extern const bool kSystemDateFollowsClock;

// The operating system's own date.
SystemDate getSystemDate();

// Asks the operating system to take a new date; true when it accepted it. The platform keeps
// years 1980 to 2099 and refuses dates that do not exist; a refused date changes nothing. Where
// the system's date follows the clock, the date asked for is the repaired one and the system
// clock is set to the RTC's date and time of day.
bool setSystemDate(int16_t year, int16_t month, int16_t day);

// Whether an accepted date also goes into the RTC, month and day as given: DOS's clock driver
// on an AT writes it there. A platform whose date lives apart from the RTC says false.
bool setSystemDateWritesClock();
