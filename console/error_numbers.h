#pragma once
#include <stdint.h>

using ErrorNumber = int16_t;

constexpr ErrorNumber kErrorIllegalFunctionCall = 5;
constexpr ErrorNumber kErrorOverflow = 6;
// There is no heap: the one file buffer is static, so "Out of memory" cannot arise.
constexpr ErrorNumber kErrorOutOfMemory = 7;
constexpr ErrorNumber kErrorTypeMismatch = 13;
constexpr ErrorNumber kErrorOutOfStringSpace = 14;
constexpr ErrorNumber kErrorDeviceTimeout = 24;
constexpr ErrorNumber kErrorDeviceFault = 25;
constexpr ErrorNumber kErrorOutOfPaper = 27;
constexpr ErrorNumber kErrorFileNotFound = 53;
constexpr ErrorNumber kErrorDeviceIo = 57;
constexpr ErrorNumber kErrorDiskFull = 61;
constexpr ErrorNumber kErrorInputPastEnd = 62;
constexpr ErrorNumber kErrorBadRecordNumber = 63;
constexpr ErrorNumber kErrorTooManyFiles = 67;
constexpr ErrorNumber kErrorDeviceUnavailable = 68;
constexpr ErrorNumber kErrorPermissionDenied = 70;
constexpr ErrorNumber kErrorDiskNotReady = 71;
constexpr ErrorNumber kErrorDiskMedia = 72;
constexpr ErrorNumber kErrorPathFileAccess = 75;
constexpr ErrorNumber kErrorPathNotFound = 76;
constexpr ErrorNumber kErrorUnprintable = 255;

// The message of an error number; "Unprintable error" for a number without a row.
const char* errorMessage(ErrorNumber number);
