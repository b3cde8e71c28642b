#pragma once
#include <stdint.h>

#include "state/buffered_file.h"

// The longest item text the reader keeps; a longer item raises error 14 "Out of string space".
constexpr int16_t kMaxItemLength = 32767;

// Consumes the next item of a file open for reading and gives its value by the system's number
// rules. Raises error 62 "Input past end of file" when the data ends before an item begins.
int16_t readIntegerItem(BufferedFile& file);
