/*
 * Checks for a break before each piece of output, so that a pause or break acts between pieces,
 * even between a label and its text.
 */
#include "driver/print_steps.h"

#include "console/console.h"
#include "console/frame.h"
#include "driver/help_text.h"

void printTextStep(TextView text) {
    checkBreak();
    printText(text);
}

void printLineStep(TextView text) {
    checkBreak();
    printLine(text);
}

[[gnu::noinline]] void printLabelledText(TextView text) {
    printTextStep(ProgramLabel);
    printTextStep(text);
}

[[gnu::noinline]] void printStatusLine(TextView rest) {
    printTextStep(ProgramLabel);
    printLineStep(rest);
}

// The year is the caller's, not reading.year; the other fields are the clock's.
[[gnu::noinline]] StateRecord recordOf(const ClockReading& reading, int16_t year) {
    return StateRecord{year,         reading.month,  reading.day,
                       reading.hour, reading.minute, reading.second};
}
