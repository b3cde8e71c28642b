#include "console/integer_text.h"

IntegerText integerToText(int16_t n) {
    IntegerText text{};
    // The magnitude of -32768 does not fit 16 bits; the digits come from the wider value.
    int32_t magnitude = n < 0 ? -int32_t{n} : int32_t{n};
    char digits[5];
    int16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    text.data[text.length++] = n < 0 ? '-' : ' ';
    while (count > 0) {
        text.data[text.length++] = digits[--count];
    }
    return text;
}
