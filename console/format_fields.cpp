#include "console/console.h"
#include "console/frame.h"

namespace {

constexpr char kFieldMark = '#';
constexpr char kOverflowMark = '%';
// "-32768": the longest text of a 16-bit value.
constexpr int16_t kLongestValueText = 6;

struct ValueText {
    char digits[kLongestValueText];
    int16_t length;
};

// Decimal digits without leading zeros, "-" before a negative value, nothing for the sign of
// zero or a positive one.
ValueText valueText(int16_t value) {
    char reversed[kLongestValueText];
    int16_t count = 0;
    // The magnitude is taken unsigned, so that -32768 has one too.
    uint16_t magnitude = value < 0 ? static_cast<uint16_t>(0u - static_cast<uint16_t>(value))
                                   : static_cast<uint16_t>(value);
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude = static_cast<uint16_t>(magnitude / 10u);
    } while (magnitude != 0);
    ValueText text{};
    if (value < 0) {
        text.digits[text.length++] = '-';
    }
    while (count > 0) {
        text.digits[text.length++] = reversed[--count];
    }
    return text;
}

void append(LineText& result, char character) {
    if (result.length >= kMaxLineLength) {
        raiseError(kErrorOutOfStringSpace);
    }
    result.data[result.length] = character;
    result.length = static_cast<int16_t>(result.length + 1);
}

// A text that fits is right-aligned in the field and padded with blanks; a longer one is
// marked with "%" and written whole, pushing the rest of the line to the right.
void appendField(LineText& result, int16_t positions, int16_t value) {
    const ValueText text = valueText(value);
    if (text.length <= positions) {
        for (int16_t pad = text.length; pad < positions; ++pad) {
            append(result, ' ');
        }
    } else {
        append(result, kOverflowMark);
    }
    for (int16_t i = 0; i < text.length; ++i) {
        append(result, text.digits[i]);
    }
}

bool holdsField(TextView fieldTemplate) {
    for (int16_t i = 0; i < fieldTemplate.length; ++i) {
        if (fieldTemplate.data[i] == kFieldMark) {
            return true;
        }
    }
    return false;
}

}  // namespace

void formatFields(TextView fieldTemplate, const int16_t* values, int16_t valueCount,
                  LineText& result) {
    result.length = 0;
    if (!holdsField(fieldTemplate)) {
        raiseError(kErrorIllegalFunctionCall);
    }
    int16_t used = 0;
    int16_t position = 0;
    for (;;) {
        if (position == fieldTemplate.length) {
            // The whole template is rendered; more values start it again from the beginning.
            if (used >= valueCount) {
                return;
            }
            position = 0;
        }
        const char character = fieldTemplate.data[position];
        if (character != kFieldMark) {
            append(result, character);
            position = static_cast<int16_t>(position + 1);
            continue;
        }
        // With no value left, the line ends before this field.
        if (used >= valueCount) {
            return;
        }
        int16_t positions = 0;
        while (position < fieldTemplate.length && fieldTemplate.data[position] == kFieldMark) {
            positions = static_cast<int16_t>(positions + 1);
            position = static_cast<int16_t>(position + 1);
        }
        appendField(result, positions, values[used]);
        used = static_cast<int16_t>(used + 1);
    }
}
