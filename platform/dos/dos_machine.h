#pragma once
// The DOS program's own access to the machine: software interrupts with a full register image,
// memory outside the program's segment, I/O ports and interrupt vectors. The program runs in
// one segment (code, data and stack), which is also the segment of its prefix area.
#include <stdint.h>

// A full register image. The first eight fields stand as in the core's Registers record
// (platform/bios.h), so that one can be copied into the other; the offsets are those of
// interrupt_registers.inc.
struct InterruptRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t bp;
    uint16_t si;
    uint16_t di;
    uint16_t flags;
    uint16_t ds;
    uint16_t es;
};

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

// Defined in interrupt_call.S: every register loaded from the record and stored back into it.
extern "C" void issueInterrupt(uint8_t number, InterruptRegisters* registers);

// The registers of a call through one of the service entries of service_call.S: AX, BX, CX and
// DX in and out, DS and ES the program's segment, everything else kept. Most services need no
// more, and the compiler keeps these four in the processor's registers.
struct ServiceRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
};

extern "C" void dosService();       // INT 21h
extern "C" void dosServiceCxDs();   // INT 21h with DS loaded from CX
extern "C" void videoService();     // INT 10h
extern "C" void keyboardService();  // INT 16h
extern "C" void systemService();    // INT 15h
// The segment that the last service left in ES.
extern "C" uint16_t serviceSegment;

// Calls a service entry; true when the service came back with the carry flag clear.
__attribute__((always_inline)) inline bool callService(void (&entry)(),
                                                       ServiceRegisters& registers) {
    bool carry;
    asm volatile("calll %P[entry]"
                 : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx), "+d"(registers.dx),
                   "=@ccc"(carry)
                 : [entry] "i"(entry)
                 : "memory");
    return !carry;
}

// A call for a function that takes AX alone: BX, CX and DX go in as they happen to be, and
// the four registers as the service left them come back in `out`. The asm loads AX itself with
// a 16-bit move: the compiler's own load would be a 32-bit one, which in 16-bit code costs a
// prefix byte and twice the immediate.
__attribute__((always_inline)) inline bool callService(void (&entry)(), uint16_t ax,
                                                       ServiceRegisters& out) {
    bool carry;
    asm volatile(
        "movw %w[inAx], %%ax\n\t"
        "calll %P[entry]"
        : "=a"(out.ax), "=b"(out.bx), "=c"(out.cx), "=d"(out.dx), "=@ccc"(carry)
        : [entry] "i"(entry), [inAx] "rmi"(ax)
        : "memory");
    return !carry;
}

// The BIOS video service with AX to DX; the registers that it left.
inline ServiceRegisters callVideo(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    ServiceRegisters registers{ax, bx, cx, dx};
    callService(videoService, registers);
    return registers;
}

// INT 21h calls through dosService; true when DOS reports success (carry clear).
__attribute__((always_inline)) inline bool callDosService(ServiceRegisters& registers) {
    return callService(dosService, registers);
}
__attribute__((always_inline)) inline bool callDosService(uint16_t ax, ServiceRegisters& out) {
    return callService(dosService, ax, out);
}

inline uint16_t programSegment() {
    uint16_t segment;
    asm volatile("movw %%ds, %0" : "=rm"(segment));
    return segment;
}

// A register image with AX set and DS and ES on the program's segment, so that pointers into
// the program's data can be handed to a service. Kept out of line: it is built at every call.
InterruptRegisters registersWith(uint16_t ax);

// An INT 21h call with a full register image; true when DOS reports success (carry clear).
bool callDos(InterruptRegisters& registers);

inline uint16_t offsetOf(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

inline uint8_t highByte(uint16_t value) {
    return static_cast<uint8_t>(value >> 8);
}
inline uint8_t lowByte(uint16_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// Memory of another segment, reached through FS, which the compiled code never uses itself.
inline uint8_t readFarByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0"
                 : "=q"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

inline uint16_t readFarWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0"
                 : "=r"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

inline void writeFarWord(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%w1)"
                 :
                 : "r"(segment), "b"(offset), "r"(value)
                 : "memory");
}

inline uint8_t readPort(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// The BIOS data area.
constexpr uint16_t kBiosDataSegment = 0x0040;

struct FarAddress {
    uint16_t offset;
    uint16_t segment;
};

// Interrupt vectors through DOS functions 35h and 25h.
FarAddress interruptVector(uint8_t number);
void setInterruptVector(uint8_t number, FarAddress handler);
// A handler of the program's own, by its offset in the program's segment.
FarAddress programAddress(void (*handler)());
