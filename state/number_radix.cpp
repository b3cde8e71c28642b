#include "state/number_radix.h"

#include "console/frame.h"

namespace {

// The digit's value in the base, or -1 when the character is none of its digits.
int16_t digitValue(char character, int16_t base) {
    int16_t value = -1;
    if (character >= '0' && character <= '9') {
        value = static_cast<int16_t>(character - '0');
    } else if (character >= 'A' && character <= 'F') {
        value = static_cast<int16_t>(character - 'A' + 10);
    } else if (character >= 'a' && character <= 'f') {
        value = static_cast<int16_t>(character - 'a' + 10);
    }
    return value < base ? value : static_cast<int16_t>(-1);
}

int32_t patternValue(uint32_t bits) {
    if (bits <= 0xFFFFu) {
        return bits >= 0x8000u ? static_cast<int32_t>(bits) - 0x10000 : static_cast<int32_t>(bits);
    }
    if (bits >= 0x80000000u) {
        // bits - 2^32, formed without leaving the signed range.
        return -static_cast<int32_t>(~bits) - 1;
    }
    return static_cast<int32_t>(bits);
}

}  // namespace

RadixNumber scanRadixNumber(TextView text, int32_t begin) {
    int32_t position = begin + 1;
    int16_t base = 8;
    int16_t bitsPerDigit = 3;
    if (position < text.length && (text.data[position] == 'H' || text.data[position] == 'h')) {
        base = 16;
        bitsPerDigit = 4;
        ++position;
    } else if (position < text.length &&
               (text.data[position] == 'O' || text.data[position] == 'o')) {
        ++position;
    }
    // A digit would push bits beyond 32 once any of these top bits is set.
    const uint32_t fullMask = ~(0xFFFFFFFFu >> bitsPerDigit);
    uint32_t bits = 0;
    for (; position < text.length; ++position) {
        const int16_t digit = digitValue(text.data[position], base);
        if (digit < 0) {
            break;
        }
        if ((bits & fullMask) != 0) {
            raiseError(kErrorOverflow);
        }
        bits = (bits << bitsPerDigit) | static_cast<uint32_t>(digit);
    }
    return RadixNumber{patternValue(bits), position};
}
