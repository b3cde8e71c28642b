/*
 * Copies a hooked call's 16-bit registers and flags into a record for a call through a vector, and
 * its results back.
 */
#include "tests/dos/harness/harness_frame.h"

// Indexed by DOS function number; 1 marks a function for the filter.
uint8_t dosFunctionFiltered[256];

InterruptRegisters registersOf(const HookFrame& frame) {
    InterruptRegisters registers{};
    registers.ax = low16(frame.eax);
    registers.bx = low16(frame.ebx);
    registers.cx = low16(frame.ecx);
    registers.dx = low16(frame.edx);
    registers.si = low16(frame.esi);
    registers.di = low16(frame.edi);
    registers.bp = low16(frame.ebp);
    registers.ds = frame.ds;
    registers.es = frame.es;
    registers.flags = frame.flags;
    return registers;
}

// Upper halves stay: EAX 12345678h with a returned AX of 0005h becomes 12340005h.
void storeRegisters(HookFrame& frame, const InterruptRegisters& registers) {
    setLow16(frame.eax, registers.ax);
    setLow16(frame.ebx, registers.bx);
    setLow16(frame.ecx, registers.cx);
    setLow16(frame.edx, registers.dx);
    setLow16(frame.esi, registers.si);
    setLow16(frame.edi, registers.di);
    setLow16(frame.ebp, registers.bp);
    frame.ds = registers.ds;
    frame.es = registers.es;
    frame.flags = registers.flags;
}
