/*
 * Reads a file in chunks until its end, an error or the size limit, then closes the descriptor.
 */
#include "platform/posix/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/retrying_io.h"

namespace posix {

int readTextFile(const std::string& path, size_t largest, std::string& text) {
    const int descriptor =
        host::retryOnSignal([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
    if (descriptor < 0) {
        return errno;
    }
    // A failed open has already returned, leaving the caller's old text untouched.
    text.clear();
    int error = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t count =
            host::retryOnSignal([&] { return read(descriptor, buffer, sizeof buffer); });
        if (count <= 0) {
            // Saved here because close may change errno.
            error = count < 0 ? errno : 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
        // Exactly `largest` bytes pass; on EFBIG the text keeps what was read, up to one buffer
        // beyond the limit.
        if (text.size() > largest) {
            error = EFBIG;
            break;
        }
    }
    close(descriptor);
    return error;
}

}  // namespace posix
