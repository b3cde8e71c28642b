// The BIOS services reached with a register record of the core: the record goes into the
// processor's registers, the interrupt is issued, and the registers come back.
#include <stddef.h>

#include "platform/bios.h"
#include "platform/dos/dos_machine.h"

// A call copies the core's record into a local register image, completes it with the segment
// registers, issues the interrupt and copies the same leading bytes back, so both records must
// agree field by field up to ds.
static_assert(offsetof(Registers, ax) == offsetof(InterruptRegisters, ax) &&
                  offsetof(Registers, bx) == offsetof(InterruptRegisters, bx) &&
                  offsetof(Registers, cx) == offsetof(InterruptRegisters, cx) &&
                  offsetof(Registers, dx) == offsetof(InterruptRegisters, dx) &&
                  offsetof(Registers, bp) == offsetof(InterruptRegisters, bp) &&
                  offsetof(Registers, si) == offsetof(InterruptRegisters, si) &&
                  offsetof(Registers, di) == offsetof(InterruptRegisters, di) &&
                  offsetof(Registers, flags) == offsetof(InterruptRegisters, flags) &&
                  sizeof(Registers) == offsetof(InterruptRegisters, ds),
              "the core's record is the first part of the register image");

void softwareInterrupt(int16_t& number, const Registers& in, Registers& out) {
    // Tested as unsigned bits, so 0x0010 passes, while 0x0110 and every negative number are
    // refused before either record is touched.
    if ((static_cast<uint16_t>(number) & 0xFF00) != 0) {
        number = -1;
        return;
    }
    InterruptRegisters registers;
    __builtin_memcpy(&registers, &in, sizeof in);
    // Bits outside the mask are dropped: 0xF202 is loaded as 0x0200.
    registers.flags = static_cast<uint16_t>(registers.flags & kLoadableFlagsMask);
    // The core's record has no segment fields, so both are set here for services that take an
    // address.
    registers.ds = programSegment();
    registers.es = programSegment();
    issueInterrupt(static_cast<uint8_t>(number), &registers);
    // Copies only the core's part; the segments the service left are dropped, and the flags return
    // unmasked.
    __builtin_memcpy(&out, &registers, sizeof out);
}
