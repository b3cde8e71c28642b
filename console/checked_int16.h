#pragma once
#include <stdint.h>

// The program's 16-bit signed arithmetic. A result outside -32768 to 32767 raises error 6,
// "Overflow", at the calling step; nothing else in the system tests for overflow itself. The
// helpers are never inlined, so that the report names the step that called them.
[[gnu::noinline]] int16_t add16(int16_t a, int16_t b);
[[gnu::noinline]] int16_t subtract16(int16_t a, int16_t b);
[[gnu::noinline]] int16_t multiply16(int16_t a, int16_t b);
// a + a: the one-place shift.
[[gnu::noinline]] int16_t double16(int16_t a);
// The quotient rounded toward minus infinity, as the floored floating-point division gives it.
[[gnu::noinline]] int16_t floorDivide16(int16_t dividend, int16_t divisor);
