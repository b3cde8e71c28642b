#include "state/number_rounding.h"

#include "console/frame.h"
#include "state/number_digits.h"
#include "state/number_wide.h"

// The value V is rounded as its nearest double would round, without floating point at all.
// Only V in [0.25, 65536) needs the double: a smaller value rounds to 0 even after the double's
// rounding, and a larger one is out of every range. For those, V * 2^56 is formed exactly as
// an integer part above bit 56 and the binary fraction of the decimal fraction below it, plus
// a flag for the bits that still lie below; then it is rounded once to the double's 53
// significant bits and once more to an integer, both times half to even.
namespace {

constexpr int16_t kFractionBits = 56;
constexpr int16_t kDoubleSignificantBits = 53;
constexpr int32_t kIntegerPartLimit = 65536;

// floor(F * 2^56) for the fraction F = 0.f1f2...fm, from fm back to f1: each step divides
// (f * 2^56 + the previous result) by 10, which floors as the exact value would.
bool binaryFraction(TextView text, int32_t begin, int32_t end, WideNumber& fraction) {
    bool inexact = false;
    for (int32_t position = end - 1; position >= begin; --position) {
        const char character = text.data[position];
        if (isDecimalDigit(character)) {
            const bool remainder =
                addDigitAndDivideByTen(fraction, static_cast<uint16_t>(character - '0'));
            inexact = inexact || remainder;
        }
    }
    return inexact;
}

}  // namespace

int32_t roundDecimalToInteger(TextView text, const DecimalNumber& number) {
    if (significantDigits(number) == 0) {
        return 0;
    }
    // V = 0.d1d2... * 10^scale, d1 being the first significant digit.
    const int32_t scale = number.integerDigits - number.leadingZeros + number.exponent;
    if (scale < 0) {
        return 0;  // below 0.1
    }
    if (scale > 5) {
        raiseError(kErrorOverflow);  // 100000 or more
    }
    DigitWalk walk(text, number);
    int32_t integerPart = 0;
    for (int32_t i = 0; i < scale; ++i) {
        integerPart = integerPart * 10 + walk.nextDigit();
    }
    if (integerPart >= kIntegerPartLimit) {
        raiseError(kErrorOverflow);
    }
    WideNumber value{};
    const bool inexact = binaryFraction(text, walk.position, walk.end, value);
    if (integerPart == 0 && value.limbs[3] < 0x40) {
        return 0;  // the fraction is below 2^54 / 2^56, a quarter
    }
    value.limbs[3] = static_cast<uint16_t>(value.limbs[3] | ((integerPart & 0xFF) << 8));
    value.limbs[4] = static_cast<uint16_t>(integerPart >> 8);

    // At least 55 bits stand here, so the rounding bit of the first step lies above the flag.
    const int16_t droppedBits = static_cast<int16_t>(bitLength(value) - kDoubleSignificantBits);
    shiftRightRoundingToEven(value, droppedBits, inexact);
    shiftRightRoundingToEven(value, static_cast<int16_t>(kFractionBits - droppedBits), false);

    const int32_t magnitude = int32_t{value.limbs[0]} | (int32_t{value.limbs[1]} << 16);
    return number.negative ? -magnitude : magnitude;
}
