// The BIOS services reached with a register record of the core: the record's fields go into
// the processor's registers, the interrupt is issued, and the registers come back.
#include "platform/bios.h"
#include "platform/dos/dos_machine.h"

void softwareInterrupt(int16_t& number, const Registers& in, Registers& out) {
    if ((static_cast<uint16_t>(number) & 0xFF00) != 0) {
        number = -1;
        return;
    }
    InterruptRegisters registers = registersWith(0);
    registers.ax = static_cast<uint16_t>(in.ax);
    registers.bx = static_cast<uint16_t>(in.bx);
    registers.cx = static_cast<uint16_t>(in.cx);
    registers.dx = static_cast<uint16_t>(in.dx);
    registers.si = static_cast<uint16_t>(in.si);
    registers.di = static_cast<uint16_t>(in.di);
    registers.bp = static_cast<uint16_t>(in.bp);
    registers.flags = static_cast<uint16_t>(static_cast<uint16_t>(in.flags) & kLoadableFlagsMask);
    issueInterrupt(static_cast<uint8_t>(number), &registers);
    out.ax = static_cast<int16_t>(registers.ax);
    out.bx = static_cast<int16_t>(registers.bx);
    out.cx = static_cast<int16_t>(registers.cx);
    out.dx = static_cast<int16_t>(registers.dx);
    out.bp = static_cast<int16_t>(registers.bp);
    out.si = static_cast<int16_t>(registers.si);
    out.di = static_cast<int16_t>(registers.di);
    out.flags = static_cast<int16_t>(registers.flags);
}
