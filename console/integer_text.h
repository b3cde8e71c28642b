#pragma once
#include <stdint.h>

#include "platform/text_view.h"

// A 16-bit integer as text: a sign position (a blank, or "-" below 0) and the digits of the
// magnitude without leading zeros. -32768 gives the longest text, six characters.
struct IntegerText {
    char data[6];
    int16_t length;
    TextView view() const { return TextView{data, length}; }
};

IntegerText integerToText(int16_t n);
