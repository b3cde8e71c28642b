#pragma once
// Every run-time error of the system, once: X(name, number, message) for each, in ascending
// order, and row 255 last, whose message the report gives for a number without a row of its
// own. console/error_numbers.h makes the names of it and console/error_messages.cpp the table
// the report looks the message up in, so the two cannot disagree.
//
// The list holds every error this system can meet and the two that the critical-error table
// adds. "Out of memory" cannot arise, since there is no heap and the one file buffer is static;
// it keeps its row so that its number is never reported as "Unprintable error".
#define YEARKEEP_ERROR_LIST(X)                               \
    X(kErrorIllegalFunctionCall, 5, "Illegal function call") \
    X(kErrorOverflow, 6, "Overflow")                         \
    X(kErrorOutOfMemory, 7, "Out of memory")                 \
    X(kErrorTypeMismatch, 13, "Type mismatch")               \
    X(kErrorOutOfStringSpace, 14, "Out of string space")     \
    X(kErrorDeviceTimeout, 24, "Device timeout")             \
    X(kErrorDeviceFault, 25, "Device fault")                 \
    X(kErrorOutOfPaper, 27, "Out of paper")                  \
    X(kErrorFileNotFound, 53, "File not found")              \
    X(kErrorDeviceIo, 57, "Device I/O error")                \
    X(kErrorDiskFull, 61, "Disk full")                       \
    X(kErrorInputPastEnd, 62, "Input past end of file")      \
    X(kErrorBadRecordNumber, 63, "Bad record number")        \
    X(kErrorTooManyFiles, 67, "Too many files")              \
    X(kErrorDeviceUnavailable, 68, "Device unavailable")     \
    X(kErrorPermissionDenied, 70, "Permission denied")       \
    X(kErrorDiskNotReady, 71, "Disk not ready")              \
    X(kErrorDiskMedia, 72, "Disk-media error")               \
    X(kErrorPathFileAccess, 75, "Path/File access error")    \
    X(kErrorPathNotFound, 76, "Path not found")              \
    X(kErrorUnprintable, 255, "Unprintable error")
