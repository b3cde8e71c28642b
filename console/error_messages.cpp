#include "console/error_numbers.h"

namespace {

struct ErrorMessageRow {
    ErrorNumber number;
    const char* message;
};

// Every error this system can meet, the two that the critical-error table adds, and row 255.
constexpr ErrorMessageRow kErrorMessages[] = {
    {kErrorIllegalFunctionCall, "Illegal function call"},
    {kErrorOverflow, "Overflow"},
    {kErrorOutOfMemory, "Out of memory"},
    {kErrorTypeMismatch, "Type mismatch"},
    {kErrorOutOfStringSpace, "Out of string space"},
    {kErrorDeviceTimeout, "Device timeout"},
    {kErrorDeviceFault, "Device fault"},
    {kErrorOutOfPaper, "Out of paper"},
    {kErrorFileNotFound, "File not found"},
    {kErrorDeviceIo, "Device I/O error"},
    {kErrorDiskFull, "Disk full"},
    {kErrorInputPastEnd, "Input past end of file"},
    {kErrorBadRecordNumber, "Bad record number"},
    {kErrorTooManyFiles, "Too many files"},
    {kErrorDeviceUnavailable, "Device unavailable"},
    {kErrorPermissionDenied, "Permission denied"},
    {kErrorDiskNotReady, "Disk not ready"},
    {kErrorDiskMedia, "Disk-media error"},
    {kErrorPathFileAccess, "Path/File access error"},
    {kErrorPathNotFound, "Path not found"},
    {kErrorUnprintable, "Unprintable error"},
};

}  // namespace

const char* errorMessage(ErrorNumber number) {
    for (const ErrorMessageRow& row : kErrorMessages) {
        if (row.number == number) {
            return row.message;
        }
    }
    return "Unprintable error";
}
