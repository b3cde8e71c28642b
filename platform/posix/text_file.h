#pragma once
// A small text file of the system (the settings file, /etc/adjtime) read whole.
#include <cstddef>
#include <string>

#include "platform/posix/reading_open.h"

namespace posix {

// The file's bytes into `text`: no fault, or the fault of the open (a missing file, something
// that is not a plain file) or of a read (EFBIG past `largest` bytes, which no such file
// holds).
ReadingFault readTextFile(const std::string& path, size_t largest, std::string& text);

}  // namespace posix
