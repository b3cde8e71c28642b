#pragma once
#include <stdint.h>

#include "platform/text_view.h"

// A hexadecimal ("&H") or octal ("&O" or a bare "&") number, read as a two's-complement bit
// pattern: a value of at most 16 bits as a 16-bit pattern, a longer one of up to 32 bits as a
// 32-bit pattern.
struct RadixNumber {
    int32_t value;
    int32_t end;  // the first character that is no digit of the number
};

// Reads the number whose "&" stands at `begin`. A value that needs more than 32 bits raises
// error 6 "Overflow"; no digit at all gives 0.
RadixNumber scanRadixNumber(TextView text, int32_t begin);
