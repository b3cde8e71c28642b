#pragma once
#include <stdint.h>

#include "platform/text_view.h"

// The DOS date as text: MM-DD-YYYY, exactly ten characters.
struct DosDateText {
    char data[10];
    TextView view() const { return TextView{data, 10}; }
};

DosDateText readDosDate();
// Raises error 5 for a text that does not parse or a date that the system refuses.
void setDosDate(TextView text);
// Sets the system date to newYear with the captured month and day when the captured year
// differs, or always where the system's date follows the clock; true when it set the date.
bool adjustDosDate(const DosDateText& capturedDosDate, int16_t newYear);
// After a repair to newYear with the clock's month and day: where setting the DOS date also
// writes the clock, a DOS date of another month or day would take the repair back out of the
// clock, so the DOS date becomes the clock's date when DOS can hold it. Otherwise, and when
// the two agree, as adjustDosDate. True when it set the date.
bool adjustDosDateToClock(const DosDateText& capturedDosDate, int16_t newYear, int16_t month,
                          int16_t day);
// The value of the four-digit year text.
int32_t textToNumber(TextView text);
