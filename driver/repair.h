#pragma once

#include "clock/dos_date.h"
#include "clock/rtc.h"

// The repair of a damaged year; it ends the run on every path.
[[noreturn]] void repairYear(const ClockReading& reading, const DosDateText& capturedDosDate);
// The instructions for a manual first run and the wait for ESC.
[[noreturn]] void reportMissingState();
// Returns once ESC has been read after the keys typed before it were dropped.
void waitForEsc();
