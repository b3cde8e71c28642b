// The divide, overflow, Ctrl+C exit and critical-error interrupts point at the program during
// the run; the handlers are in trap_handlers.S.
#include "console/frame.h"
#include "platform/dos/dos_machine.h"
#include "platform/process.h"

extern "C" void criticalErrorHandler();
extern "C" void processorTrapHandler();
extern "C" void ignoredInterruptHandler();

namespace {

struct Trap {
    uint8_t vector;
    void (*handler)();
};

// DOS's Ctrl+C check calls interrupt 23h, whose handler would end the program there, past the
// program's own end of the run and with its vectors still set; the program's handler returns
// at once, so DOS carries on with the call it was in.
constexpr Trap kTraps[] = {{0x00, processorTrapHandler},
                           {0x04, processorTrapHandler},
                           {0x23, ignoredInterruptHandler},
                           {0x24, criticalErrorHandler}};
constexpr int kTrapCount = sizeof(kTraps) / sizeof(kTraps[0]);

FarAddress savedVectors[kTrapCount];
bool trapsInstalled;

}  // namespace

// Entered from processorTrapHandler; the failing step never continues.
extern "C" [[noreturn]] void processorOverflowTrap() {
    raiseError(kErrorOverflow);
}

void installFaultTraps() {
    for (int i = 0; i < kTrapCount; ++i) {
        savedVectors[i] = interruptVector(kTraps[i].vector);
        setInterruptVector(kTraps[i].vector, programAddress(kTraps[i].handler));
    }
    trapsInstalled = true;
}

void restoreFaultTraps() {
    if (!trapsInstalled) {
        return;
    }
    for (int i = 0; i < kTrapCount; ++i) {
        setInterruptVector(kTraps[i].vector, savedVectors[i]);
    }
    trapsInstalled = false;
}
