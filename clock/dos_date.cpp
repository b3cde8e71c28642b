#include "clock/dos_date.h"

#include "console/checked_int16.h"
#include "console/frame.h"
#include "console/integer_text.h"
#include "platform/system_date.h"

namespace {

// Characters 1 to 6 of a date text: the month, the day and their two hyphens.
constexpr int16_t kMonthAndDayLength = 6;
// Characters 7 to 10 of a date text: the four-digit year.
constexpr int16_t kYearLength = 4;
// The month and day of a captured text followed by the longest year text.
constexpr int16_t kAdjustedTextCapacity =
    kMonthAndDayLength + static_cast<int16_t>(sizeof(IntegerText::data));
// The year texts converted are four digits; reading stops after nine, the most digits whose
// value the result always holds.
constexpr int16_t kMaxNumberDigits = 9;

// Writes value (0 to 99) as two digits with a leading zero.
void writeTwoDigits(char* out, int16_t value) {
    const int16_t tens = floorDivide16(value, 10);
    const int16_t units = subtract16(value, multiply16(tens, 10));
    out[0] = static_cast<char>('0' + tens);
    out[1] = static_cast<char>('0' + units);
}

bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

// A date text being read from the left.
struct DateTextCursor {
    TextView text;
    int16_t position;
};

struct NumberField {
    int16_t value;
    int16_t digits;
};

// Any failure to read a date text is the same error as a date that the system refuses.
[[noreturn]] void refuseDate() {
    raiseError(kErrorIllegalFunctionCall);
}

bool atEnd(const DateTextCursor& cursor) {
    return cursor.position >= cursor.text.length;
}

char current(const DateTextCursor& cursor) {
    return cursor.text.data[cursor.position];
}

// One or two decimal digits; reading stops after the second digit, at the first character that
// is not a digit or at the end of the text. The first character must be a digit.
NumberField readNumberField(DateTextCursor& cursor) {
    if (atEnd(cursor) || !isDigit(current(cursor))) {
        refuseDate();
    }
    NumberField field{0, 0};
    while (field.digits < 2 && !atEnd(cursor) && isDigit(current(cursor))) {
        field.value =
            add16(multiply16(field.value, 10), static_cast<int16_t>(current(cursor) - '0'));
        ++field.digits;
        ++cursor.position;
    }
    return field;
}

void readSeparator(DateTextCursor& cursor) {
    if (atEnd(cursor) || (current(cursor) != '-' && current(cursor) != '/')) {
        refuseDate();
    }
    ++cursor.position;
}

// The year field and what follows it: a field that ends the text is a year of the 1900s (an
// empty one counts as 0); otherwise exactly two further digits give the years of the century
// that the first field names, and anything after them is ignored.
int16_t readYear(DateTextCursor& cursor) {
    constexpr int16_t kTwentiethCentury = 1900;
    if (atEnd(cursor)) {
        return kTwentiethCentury;
    }
    const NumberField first = readNumberField(cursor);
    if (atEnd(cursor)) {
        return add16(kTwentiethCentury, first.value);
    }
    const NumberField second = readNumberField(cursor);
    if (second.digits != 2) {
        refuseDate();
    }
    return add16(multiply16(100, first.value), second.value);
}

// The year text of an adjusted date: the year's text without the blanks around it.
TextView trimBlanks(TextView text) {
    while (text.length > 0 && text.data[text.length - 1] == ' ') {
        --text.length;
    }
    while (text.length > 0 && text.data[0] == ' ') {
        ++text.data;
        --text.length;
    }
    return text;
}

}  // namespace

DosDateText readDosDate() {
    const SystemDate date = getSystemDate();
    DosDateText text{};
    writeTwoDigits(text.data, date.month);
    text.data[2] = '-';
    writeTwoDigits(text.data + 3, date.day);
    text.data[5] = '-';
    const int16_t yearsSince1900 = subtract16(date.year, 1900);
    if (yearsSince1900 < 100) {
        text.data[6] = '1';
        text.data[7] = '9';
        writeTwoDigits(text.data + 8, yearsSince1900);
    } else {
        text.data[6] = '2';
        text.data[7] = '0';
        writeTwoDigits(text.data + 8, subtract16(date.year, 2000));
    }
    return text;
}

void setDosDate(TextView text) {
    if (text.length <= 0) {
        refuseDate();
    }
    DateTextCursor cursor{text, 0};
    const int16_t month = readNumberField(cursor).value;
    readSeparator(cursor);
    const int16_t day = readNumberField(cursor).value;
    readSeparator(cursor);
    const int16_t year = readYear(cursor);
    // Month and day go to the system as they were read (0 to 99); only the system judges the
    // date, and a date it refuses leaves its date as it was.
    if (!setSystemDate(year, month, day)) {
        refuseDate();
    }
}

bool adjustDosDate(const DosDateText& capturedDosDate, int16_t newYear) {
    const TextView capturedYear{capturedDosDate.data + kMonthAndDayLength, kYearLength};
    if (!kSystemDateFollowsClock && textToNumber(capturedYear) == int32_t{newYear}) {
        return false;
    }
    const IntegerText yearDigits = integerToText(newYear);
    const TextView yearText = trimBlanks(yearDigits.view());

    char adjusted[kAdjustedTextCapacity];
    int16_t length = 0;
    for (int16_t i = 0; i < kMonthAndDayLength; ++i) {
        adjusted[length++] = capturedDosDate.data[i];
    }
    for (int16_t i = 0; i < yearText.length; ++i) {
        adjusted[length++] = yearText.data[i];
    }
    setDosDate(TextView{adjusted, length});
    return true;
}

bool adjustDosDateToClock(const DosDateText& capturedDosDate, int16_t newYear, int16_t month,
                          int16_t day) {
    if (setSystemDateWritesClock()) {
        // DOS judges whether the clock's date is one it can hold; a date it refuses changes
        // nothing.
        const SystemDate shown = getSystemDate();
        if ((shown.month != month || shown.day != day) && setSystemDate(newYear, month, day)) {
            return true;
        }
    }
    return adjustDosDate(capturedDosDate, newYear);
}

int32_t textToNumber(TextView text) {
    int32_t value = 0;
    for (int16_t i = 0; i < text.length && i < kMaxNumberDigits && isDigit(text.data[i]); ++i) {
        value = value * 10 + (text.data[i] - '0');
    }
    return value;
}
