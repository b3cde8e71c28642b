/*
 * Computes in 32 bits, where no sum, difference or product of two 16-bit values overflows, then
 * narrows through one range check that raises error 6. Each helper takes the location itself, so
 * that the report names the step that called it.
 */
#include "console/checked_int16.h"

#include "console/frame.h"

namespace {

int16_t fitOrRaise(int32_t value, ErrorLocation location) {
    if (value < -32768 || value > 32767) {
        raiseErrorAt(kErrorOverflow, location);
    }
    return static_cast<int16_t>(value);
}

}  // namespace

int16_t add16(int16_t a, int16_t b) {
    const ErrorLocation location = YEARKEEP_CALLER_LOCATION();
    return fitOrRaise(int32_t{a} + int32_t{b}, location);
}

int16_t subtract16(int16_t a, int16_t b) {
    const ErrorLocation location = YEARKEEP_CALLER_LOCATION();
    return fitOrRaise(int32_t{a} - int32_t{b}, location);
}

int16_t multiply16(int16_t a, int16_t b) {
    const ErrorLocation location = YEARKEEP_CALLER_LOCATION();
    return fitOrRaise(int32_t{a} * int32_t{b}, location);
}

int16_t double16(int16_t a) {
    const ErrorLocation location = YEARKEEP_CALLER_LOCATION();
    return fitOrRaise(int32_t{a} + int32_t{a}, location);
}

int16_t floorDivide16(int16_t dividend, int16_t divisor) {
    const ErrorLocation location = YEARKEEP_CALLER_LOCATION();
    if (divisor == 0) {
        // A division by zero is the floating-point division's overflow to infinity.
        raiseErrorAt(kErrorOverflow, location);
    }
    int32_t quotient = int32_t{dividend} / int32_t{divisor};
    const int32_t remainder = int32_t{dividend} % int32_t{divisor};
    // C++ division truncates toward zero, so an inexact quotient of mixed signs is one too high:
    // -7 / 2 gives -3, remainder -1, and becomes -4.
    if (remainder != 0 && ((remainder < 0) != (divisor < 0))) {
        --quotient;
    }
    // Only -32768 / -1 fails here, with 32768.
    return fitOrRaise(quotient, location);
}
