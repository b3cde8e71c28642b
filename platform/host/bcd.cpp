/*
 * Converts between numbers and packed BCD, with or without a digit check.
 */
#include "platform/host/bcd.h"

namespace host {

uint8_t packBcd(int value) {
    return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

bool unpackBcd(uint8_t byte, int& value) {
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9 || low > 9) {
        return false;
    }
    value = high * 10 + low;
    return true;
}

int digitsOfBcd(uint8_t byte) {
    // 1Fh gives 1 * 10 + 15 = 25.
    return (byte >> 4) * 10 + (byte & 0x0F);
}

}  // namespace host
