// The divide, overflow and critical-error interrupts point at the program during the run; the
// handlers are in trap_handlers.S.
#include "console/frame.h"
#include "platform/dos/dos_machine.h"
#include "platform/process.h"

extern "C" void criticalErrorHandler();
extern "C" void processorTrapHandler();

namespace {

constexpr uint8_t kTrappedVectors[] = {0x00, 0x04, 0x24};
constexpr int kTrappedCount = sizeof(kTrappedVectors) / sizeof(kTrappedVectors[0]);

FarAddress savedVectors[kTrappedCount];
bool trapsInstalled;

}  // namespace

// Entered from processorTrapHandler; the failing step never continues.
extern "C" [[noreturn]] void processorOverflowTrap() {
    raiseError(kErrorOverflow);
}

void installFaultTraps() {
    for (int i = 0; i < kTrappedCount; ++i) {
        savedVectors[i] = interruptVector(kTrappedVectors[i]);
    }
    setInterruptVector(0x00, programAddress(processorTrapHandler));
    setInterruptVector(0x04, programAddress(processorTrapHandler));
    setInterruptVector(0x24, programAddress(criticalErrorHandler));
    trapsInstalled = true;
}

void restoreFaultTraps() {
    if (!trapsInstalled) {
        return;
    }
    for (int i = 0; i < kTrappedCount; ++i) {
        setInterruptVector(kTrappedVectors[i], savedVectors[i]);
    }
    trapsInstalled = false;
}
