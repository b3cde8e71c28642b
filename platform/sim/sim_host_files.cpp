#include "platform/sim/sim_host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// The folder's descriptor for the length of one operation.
class FolderDescriptor {
  public:
    explicit FolderDescriptor(const std::filesystem::path& folder)
        : descriptor_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;

    int get() const { return descriptor_; }

  private:
    int descriptor_;
};

int openFlagsFor(HostOpenMode mode) {
    // No link is followed, no terminal is taken over, and a FIFO that slipped in cannot block
    // the open.
    constexpr int kSafe = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
        case HostOpenMode::readOnly:
            return O_RDONLY | kSafe;
        case HostOpenMode::writeOnly:
            return O_WRONLY | kSafe;
        case HostOpenMode::createNew:
            // O_EXCL never follows a link either: a dangling link at the name is an error.
            return O_RDWR | O_CREAT | O_EXCL | kSafe;
        case HostOpenMode::emptyExisting:
            return O_RDWR | O_TRUNC | kSafe;
    }
    return O_RDONLY | kSafe;
}

}  // namespace

HostEntry examineHostStateFile(const std::filesystem::path& folder) {
    const FolderDescriptor directory(folder);
    if (directory.get() < 0) {
        return HostEntry::unreachable;
    }
    struct stat status {};
    if (::fstatat(directory.get(), kHostStateFileName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? HostEntry::absent : HostEntry::otherKind;
    }
    return S_ISREG(status.st_mode) ? HostEntry::regularFile : HostEntry::otherKind;
}

bool isHostFolder(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

HostOpen openHostStateFile(const std::filesystem::path& folder, HostOpenMode mode) {
    const FolderDescriptor directory(folder);
    if (directory.get() < 0) {
        return HostOpen{-1, ENOTDIR};
    }
    const int descriptor = ::openat(directory.get(), kHostStateFileName, openFlagsFor(mode), 0644);
    if (descriptor < 0) {
        return HostOpen{-1, errno};
    }
    // The name may have been replaced since it was examined: only a regular file is kept.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return HostOpen{-1, ELOOP};
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) {
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    }
    return HostOpen{descriptor, 0};
}

}  // namespace sim
