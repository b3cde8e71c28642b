#pragma once
#include <stdint.h>

// An unsigned binary number of 80 bits held in 16-bit limbs, lowest first. The decimal
// conversion works in limbs because the 16-bit build has 32-bit division at most.
constexpr int16_t kWideLimbs = 5;

struct WideNumber {
    uint16_t limbs[kWideLimbs];
};

// number = floor((number + digit * 2^56) / 10) for a number below 2^56; true when the
// division leaves a remainder.
bool addDigitAndDivideByTen(WideNumber& number, uint16_t digit);

// The position of the highest set bit plus one; 0 for zero.
int16_t bitLength(const WideNumber& number);

// Drops the lowest `count` bits, rounding to nearest with a half going to the even neighbour.
// `inexactBelow` tells that the true value has a nonzero part below the number's lowest bit.
void shiftRightRoundingToEven(WideNumber& number, int16_t count, bool inexactBelow);
