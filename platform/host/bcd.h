#pragma once
// Packed BCD, two decimal digits in one byte, as the PC's clock keeps its fields.
#include <cstdint>

namespace host {

// 0 to 99 as two decimal digits in one byte.
uint8_t packBcd(int value);
// The value of a packed BCD byte; false when a nibble is no decimal digit.
bool unpackBcd(uint8_t byte, int& value);
// The byte read as two digits by plain arithmetic, whether or not they are decimal digits.
int digitsOfBcd(uint8_t byte);

}  // namespace host
