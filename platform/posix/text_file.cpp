/*
 * Collects a regular file block by block until its end, a read error or the size limit.
 */
#include "platform/posix/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/retrying_io.h"

namespace posix {

ReadingFault readTextFile(const std::string& path, size_t largest, std::string& text) {
    const ReadingOpen opened = openForReading(path, S_IFREG);
    if (opened.fault.any()) {
        return opened.fault;
    }
    // A failed open leaves the caller's text untouched; a later fault leaves the bytes read so
    // far.
    text.clear();
    ReadingFault fault;
    char buffer[4096];
    for (;;) {
        const ssize_t count =
            host::retryOnSignal([&] { return read(opened.descriptor, buffer, sizeof buffer); });
        if (count <= 0) {
            fault.error = count < 0 ? errno : 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
        // Exactly `largest` bytes still pass; on EFBIG the text is up to 4096 bytes over.
        if (text.size() > largest) {
            fault.error = EFBIG;
            break;
        }
    }
    close(opened.descriptor);
    return fault;
}

}  // namespace posix
