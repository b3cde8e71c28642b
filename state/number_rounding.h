#pragma once
#include <stdint.h>

#include "platform/text_view.h"
#include "state/number_scan.h"

// The number's value as the nearest double-precision value would give it, rounded to the
// nearest integer with a half going to the even neighbour, its sign applied. The result lies
// within -65536 to 65536; a value beyond that range raises error 6 "Overflow".
int32_t roundDecimalToInteger(TextView text, const DecimalNumber& number);
