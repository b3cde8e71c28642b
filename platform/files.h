#pragma once
#include <stdint.h>

// Ending the run: none of these ends it; every failure comes back to the caller.

// What went wrong in a file operation, as the system tells the cases apart. The critical kinds
// are hardware faults that the operating system would otherwise ask the user about; the
// platform abandons the call without asking.
enum class FileFailure : uint8_t {
    none,
    fileNotFound,
    pathNotFound,
    tooManyOpenFiles,
    accessDenied,
    other,
    criticalWriteProtected,
    criticalNotReady,        // a disk drive that is not ready
    criticalDeviceNotReady,  // a character device that is not ready
    criticalUnknownMedia,
    criticalUnknownUnit,
    criticalWriteFault,
    criticalOutOfPaper,
    criticalOther,
};

// The extended error information available after an access-denied failure.
enum class ExtendedError : uint8_t {
    unavailable,  // the operating system keeps no extended error information
    sharingViolation,
    lockViolation,
    noDirectoryEntry,
    otherReason,
};

enum class FileAccess : uint8_t { readOnly, writeOnly };
enum class SeekOrigin : uint8_t { fromStart, fromCurrent, fromEnd };

using FileHandle = int16_t;

struct FileResult {
    FileFailure failure;
    uint16_t value;  // the handle, the count of bytes or the device information word
};

struct SeekResult {
    FileFailure failure;
    int32_t position;
};

// Whether the drive of the path exists (the path begins with its drive letter and ":").
FileFailure driveCheck(const char* path, bool& exists);
FileResult fileOpen(const char* path, FileAccess access);
// Creates an empty file with normal attributes, or empties an existing one, and opens it.
FileResult fileCreate(const char* path);
FileResult fileDeviceInfo(FileHandle handle);
// Reads up to `count` bytes; a count of 0 read means the end of the file.
FileResult fileRead(FileHandle handle, uint8_t* buffer, uint16_t count);
// Writes the bytes at the file pointer; a write of 0 bytes cuts the file there.
FileResult fileWrite(FileHandle handle, const uint8_t* bytes, uint16_t count);
SeekResult fileSeek(FileHandle handle, SeekOrigin origin, int32_t offset);
FileFailure fileClose(FileHandle handle);
ExtendedError extendedError();
