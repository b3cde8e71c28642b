#pragma once
#include <stdint.h>

#include "console/error_location.h"

// The program's 16-bit signed arithmetic. A result outside -32768 to 32767 raises error 6,
// "Overflow", at the calling step; nothing else in the system tests for overflow itself.
int16_t add16(int16_t a, int16_t b, ErrorLocation location = ErrorLocation::current());
int16_t subtract16(int16_t a, int16_t b, ErrorLocation location = ErrorLocation::current());
int16_t multiply16(int16_t a, int16_t b, ErrorLocation location = ErrorLocation::current());
// a + a: the one-place shift.
int16_t double16(int16_t a, ErrorLocation location = ErrorLocation::current());
// The quotient rounded toward minus infinity, as the floored floating-point division gives it.
int16_t floorDivide16(int16_t dividend, int16_t divisor,
                      ErrorLocation location = ErrorLocation::current());
