#pragma once
#include "clock/rtc.h"
#include "platform/text_view.h"
#include "state/state_file.h"

// The driver's printing steps. Each checks for a break first, as the driver does before every
// call it makes into another subsystem, so that a driver function reads as its list of steps.
void printTextStep(TextView text);
void printLineStep(TextView text);
// The texts of a line about the program's own work, which begins with the program label: the
// label and the text that follows it as two steps, then (for the line) the line's end.
void printLabelledText(TextView text);
void printStatusLine(TextView rest);

// The record that a run saves: the reading's date and time with the year it settled on.
StateRecord recordOf(const ClockReading& reading, int16_t year);
