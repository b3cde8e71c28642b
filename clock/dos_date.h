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
// differs; true when it set the date.
bool adjustDosDate(const DosDateText& capturedDosDate, int16_t newYear);
// The value of the four-digit year text.
int32_t textToNumber(TextView text);
