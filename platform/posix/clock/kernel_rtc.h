#pragma once
// The kernel's real-time clock device, opened once at the start.
#include <string>

namespace posix {

// Opens the clock device for reading: a character device that answers the clock's requests.
// The descriptor, or -1 with the line that says why in `why`.
int openKernelClock(const std::string& path, std::string& why);

}  // namespace posix
