/*
 * Converts between numbers and packed BCD, one decimal digit to four bits; decoding looks at the
 * low byte alone and does not reject digits above 9.
 */
#include "clock/rtc.h"
#include "console/checked_int16.h"

int16_t bcdToBinary(int16_t x) {
    const int16_t b = static_cast<int16_t>(x & 0xFF);
    const int16_t high = static_cast<int16_t>(b >> 4);  // b is 0 to 255: the floor of b / 16
    const int16_t low = static_cast<int16_t>(b & 0x0F);
    return static_cast<int16_t>(high * 10 + low);  // at most 165: cannot overflow
}

int16_t binaryToBcd(int16_t n) {
    const int16_t high = floorDivide16(n, 10);
    const int16_t low = subtract16(n, multiply16(high, 10));
    int16_t shifted = high;
    // Four doublings multiply the tens by 16: 94 gives 9 and 4, then 144 + 4 = 148, which is 0x94.
    for (int i = 0; i < 4; ++i) {
        shifted = double16(shifted);
    }
    return add16(shifted, low);
}
