/*
 * Replays a scanned mantissa from its first nonzero digit, and compares a number of unbounded
 * length with a limit digit by digit, so no value is formed that could overflow.
 */
#include "state/number_digits.h"

uint16_t DigitWalk::nextDigit() {
    while (position < end) {
        const char character = text.data[position];
        ++position;
        if (isDecimalDigit(character)) {
            return static_cast<uint16_t>(character - '0');
        }
    }
    return 0;
}

bool significantDigitsWithin(TextView text, const DecimalNumber& number, int32_t appendedZeros,
                             TextView limit) {
    const int32_t count = significantDigits(number);
    if (count == 0) {
        return true;  // zero, whatever follows it
    }
    const int32_t length = count + appendedZeros;
    if (length != limit.length) {
        return length < limit.length;
    }
    DigitWalk walk(text, number);
    // With equal lengths the first differing digit decides: 327 with one appended zero is within
    // 3276, since 0 < 6.
    for (int32_t i = 0; i < length; ++i) {
        const char digit = static_cast<char>('0' + walk.nextDigit());
        if (digit != limit.data[i]) {
            return digit < limit.data[i];
        }
    }
    return true;
}
