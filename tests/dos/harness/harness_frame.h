#pragma once
// The registers of a hooked interrupt call, as harness_hooks.S hands them to a dispatcher.
#include <stdint.h>

#include "platform/dos/dos_machine.h"

struct HookFrame {
    uint32_t edi;
    uint32_t esi;
    uint32_t ebp;
    uint32_t esp;
    uint32_t ebx;
    uint32_t edx;
    uint32_t ecx;
    uint32_t eax;
    uint16_t es;
    uint16_t ds;
    uint16_t ip;
    uint16_t cs;
    uint16_t flags;
    uint16_t callerSp;
    uint16_t callerSs;
    uint8_t action;
    uint8_t unused;
};

// What a dispatcher answers.
constexpr uint16_t kReturnToCaller = 0;
constexpr uint16_t kPassOn = 1;

inline uint16_t low16(uint32_t value) {
    return static_cast<uint16_t>(value & 0xFFFF);
}
inline void setLow16(uint32_t& field, uint16_t value) {
    field = (field & 0xFFFF0000u) | value;
}
inline uint8_t functionOf(const HookFrame& frame) {
    return highByte(low16(frame.eax));
}

// The frame's registers as a record for a call through a vector, and back.
InterruptRegisters registersOf(const HookFrame& frame);
void storeRegisters(HookFrame& frame, const InterruptRegisters& registers);

// Defined in harness_hooks.S.
extern "C" void callThroughVector(const FarAddress* handler, InterruptRegisters* registers);
extern "C" void clockHook();
extern "C" void keyboardHook();
extern "C" void dosHook();
extern "C" void timerHook();
extern "C" FarAddress previousClockService;
extern "C" FarAddress previousKeyboardService;
extern "C" FarAddress previousDosService;
extern "C" FarAddress previousTimerTick;
extern "C" uint8_t dosFunctionFiltered[256];
