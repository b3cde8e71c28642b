#include "platform/dos/dos_critical_error.h"

#include "platform/dos/dos_machine.h"

// Set by criticalErrorHandler in trap_handlers.S.
extern "C" volatile uint8_t criticalErrorRaised;
extern "C" volatile uint8_t criticalErrorCode;
extern "C" volatile uint8_t criticalErrorDeviceFlags;

namespace {

// The kinds of the device error codes 00h to 0Ah that DOS passes to interrupt 24h in DI; every
// other code is FileFailure::criticalOther.
constexpr FileFailure kKindOfCode[] = {
    FileFailure::criticalWriteProtected,  // 00h
    FileFailure::criticalUnknownUnit,     // 01h
    FileFailure::criticalNotReady,        // 02h, on a character device its own kind
    FileFailure::criticalOther,           // 03h unknown command
    FileFailure::criticalOther,           // 04h data error (CRC)
    FileFailure::criticalOther,           // 05h bad request structure length
    FileFailure::criticalOther,           // 06h seek error
    FileFailure::criticalUnknownMedia,    // 07h
    FileFailure::criticalOther,           // 08h sector not found
    FileFailure::criticalOutOfPaper,      // 09h
    FileFailure::criticalWriteFault,      // 0Ah
};
constexpr uint8_t kCodeCount = sizeof(kKindOfCode) / sizeof(kKindOfCode[0]);

// After a write-protected disk the drive's buffers are reset, so that nothing DOS still holds
// for it is written later.
__attribute__((noinline)) void resetDisks() {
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
    const uint8_t code = criticalErrorCode;
    const FileFailure kind = code < kCodeCount ? kKindOfCode[code] : FileFailure::criticalOther;
    if (kind == FileFailure::criticalWriteProtected) {
        resetDisks();
    }
    // Bit 7 of AH: the device is not a disk drive.
    if (kind == FileFailure::criticalNotReady && (criticalErrorDeviceFlags & 0x80) != 0) {
        return FileFailure::criticalDeviceNotReady;
    }
    return kind;
}
