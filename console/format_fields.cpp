#include "console/console.h"
#include "console/frame.h"
#include "console/integer_text.h"

namespace {

constexpr char kFieldMark = '#';
constexpr char kOverflowMark = '%';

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
    // The value's digits, with "-" before a negative one and nothing before any other.
    const IntegerText valueText = integerToText(value);
    const TextView text =
        value < 0 ? valueText.view()
                  : TextView{valueText.data + 1, static_cast<int16_t>(valueText.length - 1)};
    if (text.length <= positions) {
        for (int16_t pad = text.length; pad < positions; ++pad) {
            append(result, ' ');
        }
    } else {
        append(result, kOverflowMark);
    }
    for (int16_t i = 0; i < text.length; ++i) {
        append(result, text.data[i]);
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
