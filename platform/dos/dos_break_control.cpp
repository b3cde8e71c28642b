// Ctrl+Break and Ctrl+Num Lock: a hook on the BIOS keyboard intercept (INT 15h function 4Fh)
// where the BIOS announces it and DOS is 3.30 or later, else on the keyboard interrupt 9. The
// hooks themselves are in keyboard_hook.S; DOS's own break checking is function 33h. With the
// hook on interrupt 9, the BIOS's Ctrl+Break interrupt 1Bh is held too: a BIOS that still saw a
// Ctrl+Break would hand it to DOS through 1Bh, and DOS would end the program at its next call.
#include "platform/break_control.h"
#include "platform/dos/dos_machine.h"
#include "platform/process.h"

extern "C" volatile uint8_t breakRequest;
extern "C" volatile uint8_t pauseRequest;
extern "C" FarAddress previousKeyboardIntercept;
extern "C" FarAddress previousKeyboardInterrupt;
extern "C" void keyboardInterceptHandler();
extern "C" void keyboardInterruptHandler();
extern "C" void ignoredInterruptHandler();

namespace {

constexpr uint8_t kKeyboardInterceptVector = 0x15;
constexpr uint8_t kKeyboardInterruptVector = 0x09;
constexpr uint8_t kBiosBreakVector = 0x1B;
// Feature byte 1 of the BIOS configuration table: the keyboard interrupt calls INT 15h/4Fh.
constexpr uint8_t kInterceptFeatureBit = 0x10;

uint8_t hookedVector;  // 0 while no hook is installed
FarAddress previousBiosBreak;

bool biosHasKeyboardIntercept() {
    ServiceRegisters registers;
    if (!callService(systemService, 0xC000, registers) || highByte(registers.ax) != 0) {
        return false;
    }
    return (readFarByte(serviceSegment, static_cast<uint16_t>(registers.bx + 5)) &
            kInterceptFeatureBit) != 0;
}

}  // namespace

void installKeyboardHook() {
    breakRequest = 0;
    pauseRequest = 0;
    if (operatingSystemVersion() >= 0x031E && biosHasKeyboardIntercept()) {
        hookedVector = kKeyboardInterceptVector;
        previousKeyboardIntercept = interruptVector(hookedVector);
        setInterruptVector(hookedVector, programAddress(keyboardInterceptHandler));
        return;
    }
    hookedVector = kKeyboardInterruptVector;
    previousBiosBreak = interruptVector(kBiosBreakVector);
    setInterruptVector(kBiosBreakVector, programAddress(ignoredInterruptHandler));
    previousKeyboardInterrupt = interruptVector(hookedVector);
    setInterruptVector(hookedVector, programAddress(keyboardInterruptHandler));
}

void removeKeyboardHook() {
    if (hookedVector == kKeyboardInterceptVector) {
        setInterruptVector(hookedVector, previousKeyboardIntercept);
    } else if (hookedVector == kKeyboardInterruptVector) {
        setInterruptVector(hookedVector, previousKeyboardInterrupt);
        setInterruptVector(kBiosBreakVector, previousBiosBreak);
    }
    hookedVector = 0;
}

void noteBreakCheck() {}

bool takeBreakRequest() {
    const bool requested = breakRequest != 0;
    breakRequest = 0;
    return requested;
}

bool pauseRequested() {
    return pauseRequest != 0;
}

bool systemBreakChecking() {
    ServiceRegisters registers;
    callDosService(0x3300, registers);
    return lowByte(registers.dx) != 0;
}

void setSystemBreakChecking(bool enabled) {
    ServiceRegisters registers{0x3301, 0, 0, static_cast<uint16_t>(enabled ? 1 : 0)};
    callDosService(registers);
}
