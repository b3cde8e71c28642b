/*
 * Writes a whole buffer through repeated write calls and reports how far it got.
 */
#include "platform/host/retrying_io.h"

#include <unistd.h>

namespace host {

WriteAllResult writeAll(int descriptor, const void* bytes, size_t count) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    size_t done = 0;
    while (done < count) {
        const ssize_t written =
            retryOnSignal([&] { return write(descriptor, from + done, count - done); });
        if (written < 0) {
            return WriteAllResult{done, errno};
        }
        if (written == 0) {
            // A write of zero bytes sets no errno; returning here also keeps the loop from
            // spinning without progress.
            return WriteAllResult{done, ENOSPC};
        }
        done += static_cast<size_t>(written);
    }
    return WriteAllResult{done, 0};
}

}  // namespace host
