#include "platform/posix/reading_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/retrying_io.h"

namespace posix {

namespace {

// The type of what stands at the path, looked at through an O_PATH descriptor, which opens
// nothing (no device's open runs, no pipe waits for a writer); 0 with the error when it cannot
// be looked at.
unsigned kindAt(const std::string& path, int extraFlags, int& error) {
    const int looked =
        host::retryOnSignal([&] { return open(path.c_str(), O_PATH | O_CLOEXEC | extraFlags); });
    if (looked < 0) {
        error = errno;
        return 0;
    }
    struct stat status {};
    const int result = fstat(looked, &status);
    error = result == 0 ? 0 : errno;
    close(looked);
    return result == 0 ? static_cast<unsigned>(status.st_mode & S_IFMT) : 0;
}

const char* kindName(unsigned kind) {
    switch (kind) {
        case S_IFREG:
            return "a plain file";
        case S_IFDIR:
            return "a folder";
        case S_IFIFO:
            return "a named pipe";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        default:
            return "a symbolic link";
    }
}

}  // namespace

bool ReadingFault::missing() const {
    return error == ENOENT && kind == 0;
}

ReadingOpen openForReading(const std::string& path, unsigned wanted) {
    ReadingOpen opened;
    ReadingFault& fault = opened.fault;
    const unsigned kind = kindAt(path, 0, fault.error);
    if (fault.error != 0) {
        int ignored = 0;
        if (fault.error == ENOENT && kindAt(path, O_NOFOLLOW, ignored) == S_IFLNK) {
            fault.kind = S_IFLNK;  // the link is there, what it names is not
        }
        return opened;
    }
    if (kind != wanted) {
        fault.kind = kind;
        return opened;
    }
    const int descriptor = host::retryOnSignal(
        [&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (descriptor < 0) {
        fault.error = errno;
        return opened;
    }
    // The entry may have changed after it was looked at.
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        fault.error = errno;
    } else if ((status.st_mode & S_IFMT) != wanted) {
        fault.kind = static_cast<unsigned>(status.st_mode & S_IFMT);
    }
    if (fault.any()) {
        close(descriptor);
        return opened;
    }
    opened.descriptor = descriptor;
    return opened;
}

std::string readingFaultText(const ReadingFault& fault, unsigned wanted) {
    if (fault.kind == S_IFLNK) {
        return "it is a symbolic link to nothing: what it names does not exist";
    }
    if (fault.kind != 0) {
        return std::string("it is ") + kindName(fault.kind) + ", not " + kindName(wanted);
    }
    return std::strerror(fault.error);
}

}  // namespace posix
