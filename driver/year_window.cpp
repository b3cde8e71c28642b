#include "driver/year_window.h"

#include "console/console.h"
#include "console/frame.h"
#include "console/integer_text.h"
#include "driver/print_steps.h"

namespace {

constexpr int16_t kYearDigits = 4;

// Four decimal digits as a year, or -1 when one of them is not a digit. Out of line, as the two
// years of a window share it, which keeps the DOS program smaller.
[[gnu::noinline]] int16_t readYear(const char* digits) {
    int16_t year = 0;
    for (int16_t i = 0; i < kYearDigits; ++i) {
        const auto digit = static_cast<uint8_t>(digits[i] - '0');
        if (digit > 9) {
            return -1;
        }
        year = static_cast<int16_t>(year * 10 + digit);
    }
    return year;
}

}  // namespace

WindowFault readYearWindow(TextView text, YearWindow& window) {
    if (text.length < kYearWindowLength || text.data[kYearDigits] != '-') {
        return WindowFault::notTwoYears;
    }
    // The window may be followed by a blank, a "/" or the end of the tail, nothing else.
    const auto next =
        static_cast<uint8_t>(text.length > kYearWindowLength ? text.data[kYearWindowLength] : 0);
    window.first = readYear(text.data);
    window.last = readYear(text.data + kYearDigits + 1);
    if (window.first < 0 || window.last < 0 || (next > ' ' && next != '/')) {
        return WindowFault::notTwoYears;
    }
    return WindowFault::none;
}

WindowFault checkYearWindow(YearWindow window) {
    const YearWindow settable = settableValidYears();
    if (window.first < settable.first || window.last > settable.last) {
        return WindowFault::outsideSettable;
    }
    if (window.first > window.last) {
        return WindowFault::firstAfterLast;
    }
    return WindowFault::none;
}

YearWindow chooseYearWindow(TextView commandLine) {
    YearWindow window = defaultValidYears();
    WindowFault fault = WindowFault::none;
    // The first "/Y:" of the tail, in either case, before its first CR or NUL. A "/Y" followed
    // by a year without the colon (blanks between them or none) is a window mistyped, not
    // text to ignore: run on, it would judge the clock by a window the user did not mean.
    const char* end = commandLine.data + commandLine.length;
    for (int16_t i = 0; i + 2 < commandLine.length; ++i) {
        const char* at = commandLine.data + i;
        if (at[0] == '\r' || at[0] == '\0') {
            break;
        }
        if (at[0] != '/' || (at[1] | 0x20) != 'y') {
            continue;
        }
        if (at[2] == ':') {
            fault = readYearWindow(
                TextView{at + 3, static_cast<int16_t>(commandLine.length - i - 3)}, window);
            break;
        }
        const char* next = at + 2;
        while (next < end && *next == ' ') {
            ++next;
        }
        if (next < end && static_cast<uint8_t>(*next - '0') <= 9) {
            fault = WindowFault::notTwoYears;
            break;
        }
    }
    if (fault == WindowFault::none) {
        fault = checkYearWindow(window);
    }
    if (fault == WindowFault::none) {
        return window;
    }
    TextView message = literalText(": /Y: needs FIRST-LAST, four-digit years");
    LineText range;
    if (fault == WindowFault::firstAfterLast) {
        message = literalText(": valid years: first after last");
    } else if (fault == WindowFault::outsideSettable) {
        const YearWindow settable = settableValidYears();
        const int16_t years[2] = {settable.first, settable.last};
        formatFields(literalText(": valid years lie within ####-####"), years, 2, range);
        message = range.view();
    }
    printStatusLine(message);
    endRefusedRun();
}

bool isYearValid(int16_t year, YearWindow window) {
    return window.first <= year && year <= window.last;
}

void writeWindow(YearWindow window, char* place) {
    const IntegerText first = integerToText(window.first);
    const IntegerText last = integerToText(window.last);
    for (int16_t i = 0; i < kYearDigits; ++i) {
        place[i] = first.data[i + 1];  // behind the sign position
        place[kYearDigits + 1 + i] = last.data[i + 1];
    }
    place[kYearDigits] = '-';
}
