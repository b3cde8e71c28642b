#pragma once
#include <stdint.h>

#include "platform/text_view.h"
#include "platform/valid_years.h"

// FIRST-LAST: two four-digit years and the "-" between them.
constexpr int16_t kYearWindowLength = 9;

// What is wrong with a window; none for a window the run can use.
enum class WindowFault : uint8_t { none, notTwoYears, outsideSettable, firstAfterLast };

// Reads a window written as FIRST-LAST, two four-digit years joined by "-", at the start of the
// text; the text ends there or goes on after a blank or "/".
WindowFault readYearWindow(TextView text, YearWindow& window);
// Whether the platform holds both years and the first is not after the last.
WindowFault checkYearWindow(YearWindow window);

// The window of this run: the one that "/Y:" sets in the command tail (either case, anywhere
// before its first CR or NUL), otherwise the platform's default. A window the run cannot use,
// and a "/Y" followed by a year without its colon, end it at once, before anything has been
// read or written, with one line naming the fault and exit status 255.
YearWindow chooseYearWindow(TextView commandLine);

bool isYearValid(int16_t year, YearWindow window);

// A checked window as FIRST-LAST, kYearWindowLength characters, at the place.
void writeWindow(YearWindow window, char* place);
