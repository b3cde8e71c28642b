#include "platform/dos/dos_critical_error.h"

#include "platform/dos/dos_machine.h"

// Set by criticalErrorHandler in trap_handlers.S.
extern "C" volatile uint8_t criticalErrorRaised;
extern "C" volatile uint8_t criticalErrorCode;
extern "C" volatile uint8_t criticalErrorDeviceFlags;

namespace {

// The device error codes that DOS passes to interrupt 24h in DI.
constexpr uint8_t kWriteProtected = 0x00;
constexpr uint8_t kUnknownUnit = 0x01;
constexpr uint8_t kDriveNotReady = 0x02;
constexpr uint8_t kUnknownMedia = 0x07;
constexpr uint8_t kOutOfPaper = 0x09;
constexpr uint8_t kWriteFault = 0x0A;

// After a write-protected disk the drive's buffers are reset, so that nothing DOS still holds
// for it is written later.
void resetDisks() {
    ServiceRegisters registers;
    callDosService(0x0D00, registers);
}

}  // namespace

void clearCriticalError() {
    criticalErrorRaised = 0;
}

FileFailure takeCriticalError() {
    if (criticalErrorRaised == 0) {
        return FileFailure::none;
    }
    criticalErrorRaised = 0;
    switch (criticalErrorCode) {
        case kWriteProtected:
            resetDisks();
            return FileFailure::criticalWriteProtected;
        case kUnknownUnit:
            return FileFailure::criticalUnknownUnit;
        case kDriveNotReady:
            // Bit 7 of AH: the error is not a disk drive's.
            return (criticalErrorDeviceFlags & 0x80) != 0 ? FileFailure::criticalDeviceNotReady
                                                          : FileFailure::criticalNotReady;
        case kOutOfPaper:
            return FileFailure::criticalOutOfPaper;
        case kUnknownMedia:
            return FileFailure::criticalUnknownMedia;
        case kWriteFault:
            return FileFailure::criticalWriteFault;
        default:
            return FileFailure::criticalOther;
    }
}
