#pragma once
#include <stdint.h>

#include "platform/text_view.h"
#include "state/number_scan.h"

// Walks the significant digits of a mantissa in their order, passing over the blanks and the
// "." between them.
struct DigitWalk {
    TextView text;
    int32_t position;  // the next character to look at
    int32_t end;       // the mantissa's end

    explicit DigitWalk(TextView mantissaText, const DecimalNumber& number)
        : text(mantissaText), position(number.firstSignificant), end(number.mantissaEnd) {}

    // The next digit's value; 0 once the digits have run out, as the zeros that an exponent
    // appends.
    uint16_t nextDigit();
};

// Whether the number's significant digits, followed by `appendedZeros` zeros, form an integer
// no greater than `limit`, a text of digits without leading zeros. Decided on the digits, so
// the number may have any length.
bool significantDigitsWithin(TextView text, const DecimalNumber& number, int32_t appendedZeros,
                             TextView limit);
