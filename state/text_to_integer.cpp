#include "state/text_to_integer.h"

#include "console/frame.h"
#include "state/number_digits.h"
#include "state/number_radix.h"
#include "state/number_rounding.h"
#include "state/number_scan.h"

namespace {

int32_t skipLeadingBlanks(TextView text) {
    int32_t position = 0;
    while (position < text.length && (text.data[position] == ' ' || text.data[position] == '\t' ||
                                      text.data[position] == '\n')) {
        ++position;
    }
    return position;
}

char characterAt(TextView text, int32_t position) {
    return position < text.length ? text.data[position] : '\0';
}

bool withinInt16(int32_t value) {
    return value >= -32768 && value <= 32767;
}

int16_t fitInteger(int32_t value) {
    if (!withinInt16(value)) {
        raiseError(kErrorOverflow);
    }
    return static_cast<int16_t>(value);
}

// A type suffix after a number of "&H" or "&O": the number has neither "." nor exponent.
void checkRadixSuffix(char suffix, int32_t value) {
    if (suffix == '%' && !withinInt16(value)) {
        raiseError(kErrorTypeMismatch);
    }
}

// A type suffix after a decimal number must allow the number as it is written; the test comes
// before the range of the value, so 32768% is a type mismatch and not an overflow.
void checkDecimalSuffix(char suffix, TextView text, const DecimalNumber& number) {
    const bool plainInteger = !number.hasPoint && !number.hasExponent;
    bool allowed = true;
    if (suffix == '%') {
        allowed = plainInteger && significantDigitsWithin(text, number, 0,
                                                          number.negative ? literalText("32768")
                                                                          : literalText("32767"));
    } else if (suffix == '&') {
        allowed =
            plainInteger && significantDigitsWithin(text, number, 0,
                                                    number.negative ? literalText("2147483648")
                                                                    : literalText("2147483647"));
    } else if (suffix == '@') {
        // The value in units of 1/10000 must fit a signed 64-bit integer.
        allowed = !number.hasExponent && number.fractionDigits <= 4 &&
                  significantDigitsWithin(text, number, 4 - number.fractionDigits,
                                          number.negative ? literalText("9223372036854775808")
                                                          : literalText("9223372036854775807"));
    }
    if (!allowed) {
        raiseError(kErrorTypeMismatch);
    }
}

}  // namespace

int16_t textToInteger(TextView text) {
    const int32_t begin = skipLeadingBlanks(text);
    const char first = characterAt(text, begin);
    if (first == '&') {
        const RadixNumber number = scanRadixNumber(text, begin);
        checkRadixSuffix(characterAt(text, number.end), number.value);
        return fitInteger(number.value);
    }
    if (begin >= text.length || !beginsDecimalNumber(first)) {
        return 0;
    }
    const DecimalNumber number = scanDecimalNumber(text, begin);
    checkDecimalSuffix(characterAt(text, number.end), text, number);
    return fitInteger(roundDecimalToInteger(text, number));
}
