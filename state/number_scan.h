#pragma once
#include <stdint.h>

#include "platform/text_view.h"

// A decimal number as it stands in an item: an optional sign, digits, an optional "." with
// further digits and an optional exponent ("E" or "D", either case, an optional sign and
// digits). Blanks, TABs, CRs and LFs between its characters are skipped, so the mantissa is a
// run of digits, blanks and at most one "." in the text.
struct DecimalNumber {
    bool negative;
    bool hasPoint;
    bool hasExponent;
    int32_t mantissaBegin;     // the first character after the sign
    int32_t mantissaEnd;       // one past the mantissa's last character
    int32_t firstSignificant;  // the first digit other than 0; mantissaEnd when there is none
    int32_t integerDigits;     // digits before the "."
    int32_t fractionDigits;    // digits after the "."
    int32_t leadingZeros;      // zero digits before the first significant one
    // The exponent's value, held within plus or minus kSaturatedExponent: beyond that the
    // number is out of every range whatever its digits (an item has at most 32767 of them).
    int32_t exponent;
    int32_t end;  // the first character that cannot continue the number
};

constexpr int32_t kSaturatedExponent = 100000;

// The blanks that can stand inside a number without ending it.
bool isBlankInNumber(char character);
bool isDecimalDigit(char character);
// A sign, a digit, a "." or an exponent letter: the characters a number can begin with.
bool beginsDecimalNumber(char character);

// Reads the number that begins at `begin`, where beginsDecimalNumber holds.
DecimalNumber scanDecimalNumber(TextView text, int32_t begin);

// The count of significant digits, leading zeros left out.
inline int32_t significantDigits(const DecimalNumber& number) {
    return number.integerDigits + number.fractionDigits - number.leadingZeros;
}
