/*
 * Provides the multi-limb arithmetic for rounding a decimal number: digits are folded into a
 * binary fraction by repeated division, and the result is then shifted down with half-to-even
 * rounding. Limbs are stored lowest first, so division runs from the top down and a carry from the
 * bottom up.
 */
#include "state/number_wide.h"

namespace {

// Returns the bit shifted out.
bool shiftRightOne(WideNumber& number) {
    const bool lowest = (number.limbs[0] & 1u) != 0;
    for (int16_t i = 0; i < kWideLimbs; ++i) {
        const uint16_t carried = i + 1 < kWideLimbs ? number.limbs[i + 1] : uint16_t{0};
        number.limbs[i] = static_cast<uint16_t>((number.limbs[i] >> 1) | ((carried & 1u) << 15));
    }
    return lowest;
}

void addOne(WideNumber& number) {
    for (int16_t i = 0; i < kWideLimbs; ++i) {
        number.limbs[i] = static_cast<uint16_t>(number.limbs[i] + 1u);
        // Only a limb that wrapped to 0 carries into the next.
        if (number.limbs[i] != 0) {
            return;
        }
    }
}

}  // namespace

bool addDigitAndDivideByTen(WideNumber& number, uint16_t digit) {
    // digit * 2^56 lands in the upper byte of limb 3, above the number's 56 bits.
    number.limbs[3] = static_cast<uint16_t>(number.limbs[3] + (digit << 8));
    uint32_t remainder = 0;
    for (int16_t i = 3; i >= 0; --i) {
        // The remainder is at most 9, so the quotient always fits one limb.
        const uint32_t part = (remainder << 16) | number.limbs[i];
        number.limbs[i] = static_cast<uint16_t>(part / 10u);
        remainder = part % 10u;
    }
    return remainder != 0;
}

int16_t bitLength(const WideNumber& number) {
    for (int16_t i = kWideLimbs - 1; i >= 0; --i) {
        uint16_t limb = number.limbs[i];
        if (limb == 0) {
            continue;
        }
        int16_t length = static_cast<int16_t>(i * 16);
        while (limb != 0) {
            limb = static_cast<uint16_t>(limb >> 1);
            ++length;
        }
        return length;
    }
    return 0;
}

void shiftRightRoundingToEven(WideNumber& number, int16_t count, bool inexactBelow) {
    bool roundBit = false;
    for (int16_t i = 0; i < count; ++i) {
        // The earlier round bit joins the bits below the half. Binary 1011 shifted by 2 leaves 10
        // with both flags set, and rounds to 11.
        inexactBelow = inexactBelow || roundBit;
        roundBit = shiftRightOne(number);
    }
    const bool odd = (number.limbs[0] & 1u) != 0;
    if (roundBit && (inexactBelow || odd)) {
        addOne(number);
    }
}
