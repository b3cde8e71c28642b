/*
 * Builds register images on the program's segment and wraps INT 21h calls, among them those that
 * read and replace interrupt vectors.
 */
#include "platform/dos/dos_machine.h"

__attribute__((noinline)) InterruptRegisters registersWith(uint16_t ax) {
    InterruptRegisters registers{};
    registers.ax = ax;
    registers.ds = programSegment();
    registers.es = programSegment();
    return registers;
}

__attribute__((noinline)) bool callDos(InterruptRegisters& registers) {
    issueInterrupt(0x21, &registers);
    return (registers.flags & kCarryFlag) == 0;
}

__attribute__((noinline)) FarAddress interruptVector(uint8_t number) {
    ServiceRegisters registers;
    callDosService(static_cast<uint16_t>(0x3500 | number), registers);
    // The segment comes back in ES, which serviceSegment holds only until the next service call.
    return FarAddress{registers.bx, serviceSegment};
}

__attribute__((noinline)) void setInterruptVector(uint8_t number, FarAddress handler) {
    // Function 25h takes the handler in DS:DX, so its segment travels in CX for dosServiceCxDs to
    // load into DS.
    ServiceRegisters registers{static_cast<uint16_t>(0x2500 | number), 0, handler.segment,
                               handler.offset};
    callService(dosServiceCxDs, registers);
}

FarAddress programAddress(void (*handler)()) {
    return FarAddress{offsetOf(reinterpret_cast<const void*>(handler)), programSegment()};
}
