#include "console/error_numbers.h"

namespace {

// Every error this system can meet, the two that the critical-error table adds, and row 255,
// which ends the table. Each row is the error's number as one byte, its message and a NUL: a
// table of pointers would cost the DOS program four bytes a row more.
constexpr char kErrorMessages[] =
    "\x05"
    "Illegal function call\0"
    "\x06"
    "Overflow\0"
    "\x07"
    "Out of memory\0"
    "\x0D"
    "Type mismatch\0"
    "\x0E"
    "Out of string space\0"
    "\x18"
    "Device timeout\0"
    "\x19"
    "Device fault\0"
    "\x1B"
    "Out of paper\0"
    "\x35"
    "File not found\0"
    "\x39"
    "Device I/O error\0"
    "\x3D"
    "Disk full\0"
    "\x3E"
    "Input past end of file\0"
    "\x3F"
    "Bad record number\0"
    "\x43"
    "Too many files\0"
    "\x44"
    "Device unavailable\0"
    "\x46"
    "Permission denied\0"
    "\x47"
    "Disk not ready\0"
    "\x48"
    "Disk-media error\0"
    "\x4B"
    "Path/File access error\0"
    "\x4C"
    "Path not found\0"
    "\xFF"
    "Unprintable error";

constexpr uint8_t kLastRow = kErrorUnprintable;

uint8_t rowNumber(const char* row) {
    return static_cast<uint8_t>(*row);
}

}  // namespace

const char* errorMessage(ErrorNumber number) {
    const char* row = kErrorMessages;
    while (rowNumber(row) != number && rowNumber(row) != kLastRow) {
        while (*row != '\0') {
            ++row;
        }
        ++row;
    }
    return row + 1;
}
