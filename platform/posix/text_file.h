#pragma once
// A small text file of the system (the settings file, /etc/adjtime) read whole.
#include <cstddef>
#include <string>

namespace posix {

// The file's bytes into `text`: 0, or the error of the open or a read (EFBIG past `largest`
// bytes, which no such file holds).
int readTextFile(const std::string& path, size_t largest, std::string& text);

}  // namespace posix
