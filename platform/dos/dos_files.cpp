// The state file's services: INT 21h functions 36h, 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 4400h and
// 59h. A hardware fault met during a call is reported as its critical kind, whatever error
// code DOS returned for the abandoned call.
#include "platform/dos/dos_critical_error.h"
#include "platform/dos/dos_machine.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

FileFailure failureOf(uint16_t errorCode) {
    switch (errorCode) {
        case 0x02:
            return FileFailure::fileNotFound;
        case 0x03:
            return FileFailure::pathNotFound;
        case 0x04:
            return FileFailure::tooManyOpenFiles;
        case 0x05:
        case 0x20:  // sharing violation
        case 0x21:  // lock violation
            return FileFailure::accessDenied;
        default:
            return FileFailure::other;
    }
}

// Issues the call; on failure the kind, on success FileFailure::none.
FileFailure callFileService(InterruptRegisters& registers) {
    clearCriticalError();
    const bool succeeded = callDos(registers);
    const FileFailure critical = takeCriticalError();
    if (critical != FileFailure::none) {
        return critical;
    }
    return succeeded ? FileFailure::none : failureOf(registers.ax);
}

FileResult resultOf(FileFailure failure, uint16_t value) {
    return FileResult{failure, failure == FileFailure::none ? value : uint16_t{0}};
}

}  // namespace

FileFailure driveCheck(const char* path, bool& exists) {
    const uint8_t letter = static_cast<uint8_t>(path[0] & ~0x20);
    InterruptRegisters registers = registersWith(0x3600);
    registers.dx = static_cast<uint16_t>(letter - 'A' + 1);
    clearCriticalError();
    callDos(registers);
    const FileFailure critical = takeCriticalError();
    exists = critical == FileFailure::none && registers.ax != 0xFFFF;
    return critical;
}

FileResult fileOpen(const char* path, FileAccess access) {
    // Access code 0 (read) or 1 (write) with sharing mode 0, the compatibility mode.
    InterruptRegisters registers = registersWith(access == FileAccess::readOnly ? 0x3D00 : 0x3D01);
    registers.dx = offsetOf(path);
    const FileFailure failure = callFileService(registers);
    return resultOf(failure, registers.ax);
}

FileResult fileCreate(const char* path) {
    InterruptRegisters registers = registersWith(0x3C00);
    registers.cx = 0;  // normal attributes
    registers.dx = offsetOf(path);
    const FileFailure failure = callFileService(registers);
    return resultOf(failure, registers.ax);
}

FileResult fileDeviceInfo(FileHandle handle) {
    InterruptRegisters registers = registersWith(0x4400);
    registers.bx = static_cast<uint16_t>(handle);
    const FileFailure failure = callFileService(registers);
    return resultOf(failure, registers.dx);
}

FileResult fileRead(FileHandle handle, uint8_t* buffer, uint16_t count) {
    InterruptRegisters registers = registersWith(0x3F00);
    registers.bx = static_cast<uint16_t>(handle);
    registers.cx = count;
    registers.dx = offsetOf(buffer);
    const FileFailure failure = callFileService(registers);
    return resultOf(failure, registers.ax);
}

FileResult fileWrite(FileHandle handle, const uint8_t* bytes, uint16_t count) {
    InterruptRegisters registers = registersWith(0x4000);
    registers.bx = static_cast<uint16_t>(handle);
    registers.cx = count;
    registers.dx = offsetOf(bytes);
    const FileFailure failure = callFileService(registers);
    return resultOf(failure, registers.ax);
}

SeekResult fileSeek(FileHandle handle, SeekOrigin origin, int32_t offset) {
    const uint16_t method = origin == SeekOrigin::fromStart     ? 0x00
                            : origin == SeekOrigin::fromCurrent ? 0x01
                                                                : 0x02;
    InterruptRegisters registers = registersWith(static_cast<uint16_t>(0x4200 | method));
    registers.bx = static_cast<uint16_t>(handle);
    registers.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    registers.dx = static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFF);
    const FileFailure failure = callFileService(registers);
    if (failure != FileFailure::none) {
        return SeekResult{failure, 0};
    }
    const uint32_t position = (uint32_t{registers.dx} << 16) | registers.ax;
    return SeekResult{FileFailure::none, static_cast<int32_t>(position)};
}

FileFailure fileClose(FileHandle handle) {
    InterruptRegisters registers = registersWith(0x3E00);
    registers.bx = static_cast<uint16_t>(handle);
    return callFileService(registers);
}

ExtendedError extendedError() {
    // DOS keeps extended error information from version 3.00 on.
    if (highByte(operatingSystemVersion()) < 3) {
        return ExtendedError::unavailable;
    }
    InterruptRegisters registers = registersWith(0x5900);
    registers.bx = 0;
    callDos(registers);
    switch (registers.ax) {
        case 0x20:
            return ExtendedError::sharingViolation;
        case 0x21:
            return ExtendedError::lockViolation;
        case 0x52:
            return ExtendedError::noDirectoryEntry;
        default:
            return ExtendedError::otherReason;
    }
}
