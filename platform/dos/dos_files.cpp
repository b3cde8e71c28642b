// The state file's services: INT 21h functions 0Dh, 36h, 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 4400h,
// 59h and 68h. A hardware fault met during a call is reported as its critical kind, whatever error
// code DOS returned for the abandoned call.
#include "platform/dos/dos_critical_error.h"
#include "platform/dos/dos_machine.h"
#include "platform/files.h"
#include "platform/process.h"

static_assert(static_cast<uint8_t>(SeekOrigin::fromStart) == 0 &&
                  static_cast<uint8_t>(SeekOrigin::fromCurrent) == 1 &&
                  static_cast<uint8_t>(SeekOrigin::fromEnd) == 2,
              "the seek origins are DOS's method codes");

namespace {

// DOS's error codes 02h to 05h, in the order of the kinds fileNotFound to accessDenied.
static_assert(static_cast<uint8_t>(FileFailure::fileNotFound) == 1 &&
                  static_cast<uint8_t>(FileFailure::pathNotFound) == 2 &&
                  static_cast<uint8_t>(FileFailure::tooManyOpenFiles) == 3 &&
                  static_cast<uint8_t>(FileFailure::accessDenied) == 4,
              "DOS's error codes 02h to 05h map onto the kinds in order");

FileFailure failureOf(uint16_t errorCode) {
    if (errorCode == 0x20 || errorCode == 0x21) {
        return FileFailure::accessDenied;  // a sharing or lock violation
    }
    if (errorCode >= 0x02 && errorCode <= 0x05) {
        return static_cast<FileFailure>(errorCode - 1);
    }
    return FileFailure::other;
}

// Issues the call; on failure the kind, on success FileFailure::none.
FileFailure callFileService(ServiceRegisters& registers) {
    clearCriticalError();
    const bool succeeded = callDosService(registers);
    const FileFailure critical = takeCriticalError();
    if (critical != FileFailure::none) {
        return critical;
    }
    return succeeded ? FileFailure::none : failureOf(registers.ax);
}

// A file call whose result is the value that DOS leaves in AX.
FileResult fileCall(uint16_t function, uint16_t bx, uint16_t cx, uint16_t dx) {
    ServiceRegisters registers{function, bx, cx, dx};
    const FileFailure failure = callFileService(registers);
    return FileResult{failure, failure == FileFailure::none ? registers.ax : uint16_t{0}};
}

}  // namespace

FileFailure driveCheck(const char* path, bool& exists) {
    const uint8_t letter = static_cast<uint8_t>(path[0] & ~0x20);
    ServiceRegisters registers{0x3600, 0, 0, static_cast<uint16_t>(letter - 'A' + 1)};
    clearCriticalError();
    callDosService(registers);
    const FileFailure critical = takeCriticalError();
    exists = critical == FileFailure::none && registers.ax != 0xFFFF;
    return critical;
}

__attribute__((noinline)) FileResult fileOpen(const char* path, FileAccess access) {
    // Access code 0 (read) or 1 (write) with sharing mode 0, the compatibility mode.
    return fileCall(access == FileAccess::readOnly ? 0x3D00 : 0x3D01, 0, 0, offsetOf(path));
}

FileResult fileCreate(const char* path) {
    return fileCall(0x3C00, 0, 0, offsetOf(path));  // CX 0: normal attributes
}

FileResult fileDeviceInfo(FileHandle handle) {
    ServiceRegisters registers{0x4400, static_cast<uint16_t>(handle), 0, 0};
    const FileFailure failure = callFileService(registers);
    return FileResult{failure, failure == FileFailure::none ? registers.dx : uint16_t{0}};
}

FileResult fileRead(FileHandle handle, uint8_t* buffer, uint16_t count) {
    return fileCall(0x3F00, static_cast<uint16_t>(handle), count, offsetOf(buffer));
}

namespace {

// Commits the file (68h) from DOS 3.30 on, before that flushes every buffer (0Dh): what was
// written is on the disk when the call returns.
FileResult commitFile(FileHandle handle) {
    return fileCall(operatingSystemVersion() >= 0x031E ? 0x6800 : 0x0D00,
                    static_cast<uint16_t>(handle), 0, 0);
}

}  // namespace

// Every write is committed at once: the line is on the disk before the cut behind it changes
// the file's length. A hardware fault while committing is the write's. A write that makes an
// existing file longer first gives the file its new length alone, over the old content,
// committed: MS-DOS writes a committed file's data before its directory entry, and a power cut
// between the two would leave the new bytes cut to the old length. Those steps are best effort
// (a file pointer that cannot be moved leaves them out); once the pointer has moved, only the
// move back to the write's place must succeed.
FileResult fileWrite(FileHandle handle, const uint8_t* bytes, uint16_t count) {
    if (count != 0) {
        const SeekResult after = fileSeek(handle, SeekOrigin::fromCurrent, count);
        if (after.failure == FileFailure::none) {
            const int32_t end = fileSeek(handle, SeekOrigin::fromEnd, 0).position;
            if (end > 0 && after.position > end) {
                fileSeek(handle, SeekOrigin::fromStart, after.position);
                fileWrite(handle, bytes, 0);  // the new length, committed
            }
            const FileFailure back =
                fileSeek(handle, SeekOrigin::fromStart, after.position - count).failure;
            if (back != FileFailure::none) {
                return FileResult{back, 0};
            }
        }
    }
    const FileResult written =
        fileCall(0x4000, static_cast<uint16_t>(handle), count, offsetOf(bytes));
    if (written.failure == FileFailure::none) {
        const FileResult committed = commitFile(handle);
        if (committed.failure >= FileFailure::criticalWriteProtected) {
            return committed;
        }
    }
    return written;
}

SeekResult fileSeek(FileHandle handle, SeekOrigin origin, int32_t offset) {
    ServiceRegisters registers{static_cast<uint16_t>(0x4200 | static_cast<uint8_t>(origin)),
                               static_cast<uint16_t>(handle),
                               static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16),
                               static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFF)};
    const FileFailure failure = callFileService(registers);
    if (failure != FileFailure::none) {
        return SeekResult{failure, 0};
    }
    const uint32_t position = (uint32_t{registers.dx} << 16) | registers.ax;
    return SeekResult{FileFailure::none, static_cast<int32_t>(position)};
}

FileFailure fileClose(FileHandle handle) {
    return fileCall(0x3E00, static_cast<uint16_t>(handle), 0, 0).failure;
}

ExtendedError extendedError() {
    // DOS keeps extended error information from version 3.00 on.
    if (highByte(operatingSystemVersion()) < 3) {
        return ExtendedError::unavailable;
    }
    ServiceRegisters registers{0x5900, 0, 0, 0};  // BX 0: the call's version
    callDosService(registers);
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
