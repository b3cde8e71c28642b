#pragma once
#include <stdint.h>

// Ending the run: on a PC these calls always return. The Linux backend, whose clock is a
// kernel device, raises a run-time error through the core's raiseError when the device fails
// (the error report then ends the run), since a BIOS service has no failure to return.

// The register image of one software-interrupt call.
struct Registers {
    int16_t ax;
    int16_t bx;
    int16_t cx;
    int16_t dx;
    int16_t bp;
    int16_t si;
    int16_t di;
    int16_t flags;
};

// Only these flag bits are loaded into the processor: carry, parity, auxiliary carry, zero,
// sign, trap, interrupt enable, direction and overflow.
constexpr uint16_t kLoadableFlagsMask = 0x0FD5;

// Issues software interrupt `number` with the registers of `in` and stores the registers the
// service left into `out`; `in` and `out` may be the same record. A number whose high byte is
// not 0 issues nothing: `number` becomes -1 and `out` is left as it was.
void softwareInterrupt(int16_t& number, const Registers& in, Registers& out);
