#include "platform/posix/files/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace posix {

namespace {

constexpr mode_t kNewFileMode = 0644;
// The replacement of an old file is made private first and gets the old mode once it exists.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kModeBits = 07777;
constexpr int kNameAttempts = 100;
constexpr size_t kEntryBufferSize = 4096;

// ".YEARKEEP.DAT.<process>.<attempt>": hidden beside the file, and naming the process that
// writes it, so that a later run can tell one left behind from one still being written.
std::string prefixOf(const std::string& target) {
    return "." + target + ".";
}

std::string replacementName(const std::string& target, int attempt) {
    return prefixOf(target) + std::to_string(getpid()) + "." + std::to_string(attempt);
}

// The process that wrote a replacement of this name, 0 when the name is not one.
pid_t writerOf(const std::string& entry, const std::string& target) {
    const std::string prefix = prefixOf(target);
    if (entry.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const char* text = entry.c_str() + prefix.size();
    char* end = nullptr;
    const long process = std::strtol(text, &end, 10);
    if (end == text || *end != '.' || process <= 0) {
        return 0;
    }
    const char* attempt = end + 1;
    std::strtol(attempt, &end, 10);
    return end == attempt || *end != '\0' ? 0 : static_cast<pid_t>(process);
}

// A replacement is left behind when the process that wrote it is gone, or when it is this
// process's own name from an earlier start (a boot-time run often gets the same number): this
// process has no replacement of its own yet when it looks.
bool isLeftBehind(pid_t writer) {
    return writer == getpid() || (kill(writer, 0) != 0 && errno == ESRCH);
}

// Best effort: a folder that cannot be listed keeps its leftovers, which are never read.
void removeLeftovers(int folder, const std::string& target) {
    if (lseek(folder, 0, SEEK_SET) != 0) {
        return;
    }
    alignas(dirent64) char entries[kEntryBufferSize];
    for (;;) {
        const ssize_t got = getdents64(folder, entries, sizeof entries);
        if (got <= 0) {
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const pid_t writer = writerOf(entry->d_name, target);
            struct stat status {};
            if (writer != 0 && isLeftBehind(writer) &&
                fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(status.st_mode)) {
                unlinkat(folder, entry->d_name, 0);
            }
        }
    }
}

int createExclusively(int folder, const std::string& target, mode_t mode,
                      Replacement& replacement) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = replacementName(target, attempt);
        const int descriptor =
            openat(folder, name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (descriptor >= 0) {
            replacement.name = name;
            replacement.descriptor = descriptor;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// The old file's owner is kept where this user may give it (root may); elsewhere the new
// content belongs to this user, as any file it writes.
int takeOverModeAndOwner(int descriptor, const struct stat& old) {
    struct stat now {};
    if (fstat(descriptor, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        fchown(descriptor, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
        return errno;
    }
    return fchmod(descriptor, old.st_mode & kModeBits) == 0 ? 0 : errno;
}

bool isExchangeUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOENT;
}

// The replacement's own sync, under the target's name, writes its entry in the folder where the
// folder's sync does not (vfat keeps a file's entry with the file), and flushes the disk's cache:
// the new entry is then on the disk before the old content is let go, whose freed clusters vfat
// would otherwise write in any order with the entry, leaving the old entry on a freed cluster
// (which fsck.fat empties) after a power cut between the two.
int syncEntryOf(int folder, const std::string& name) {
    const int descriptor =
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return 0;  // a file this user may not read: left to the folder's sync
    }
    int error = fsync(descriptor) == 0 ? 0 : errno;
    if (close(descriptor) != 0 && errno != EINTR && error == 0) {
        error = errno;
    }
    return error;
}

// Puts the replacement in the target's place. Over an old file the two names are swapped, so
// that the old content stays at hand until the folder is on the disk; where the file system
// cannot swap, the plain rename replaces it at once.
int putInPlace(int folder, const Replacement& replacement, bool& exchanged) {
    exchanged = false;
    if (replacement.replacesFile) {
        if (renameat2(folder, replacement.name.c_str(), folder, replacement.target.c_str(),
                      RENAME_EXCHANGE) == 0) {
            exchanged = true;
            return 0;
        }
        if (!isExchangeUnsupported(errno)) {
            return errno;
        }
    }
    if (renameat(folder, replacement.name.c_str(), folder, replacement.target.c_str()) != 0) {
        return errno;
    }
    return 0;
}

// After a failed sync of the folder the target gets back what it held.
void takeBack(int folder, const Replacement& replacement, bool exchanged) {
    if (exchanged) {
        renameat2(folder, replacement.name.c_str(), folder, replacement.target.c_str(),
                  RENAME_EXCHANGE);
        unlinkat(folder, replacement.name.c_str(), 0);
    } else if (!replacement.replacesFile) {
        unlinkat(folder, replacement.target.c_str(), 0);
    }
}

}  // namespace

int beginReplacement(int folder, const std::string& target, const struct stat* old,
                     Replacement& replacement) {
    removeLeftovers(folder, target);
    replacement = Replacement{};
    replacement.target = target;
    replacement.replacesFile = old != nullptr;
    int error = createExclusively(folder, target, old != nullptr ? kPrivateMode : kNewFileMode,
                                  replacement);
    if (error == 0 && old != nullptr) {
        error = takeOverModeAndOwner(replacement.descriptor, *old);
        if (error != 0) {
            discardReplacement(folder, replacement);
        }
    }
    return error;
}

int commitReplacement(int folder, bool folderSyncable, Replacement& replacement,
                      const char*& step) {
    step = "closing";
    if (fsync(replacement.descriptor) != 0) {
        const int error = errno;
        discardReplacement(folder, replacement);
        return error;
    }
    const int closed = close(replacement.descriptor);
    replacement.descriptor = -1;
    if (closed != 0 && errno != EINTR) {
        const int error = errno;
        discardReplacement(folder, replacement);
        return error;
    }
    step = "replacing";
    bool exchanged = false;
    int error = putInPlace(folder, replacement, exchanged);
    if (error != 0) {
        discardReplacement(folder, replacement);
        return error;
    }
    step = "closing";
    if (exchanged) {
        error = syncEntryOf(folder, replacement.target);
    }
    if (error == 0 && folderSyncable && fsync(folder) != 0) {
        error = errno;
    }
    if (error != 0) {
        takeBack(folder, replacement, exchanged);
        return error;
    }
    // The old content, now under the replacement's name.
    if (exchanged) {
        unlinkat(folder, replacement.name.c_str(), 0);
    }
    return 0;
}

void discardReplacement(int folder, Replacement& replacement) {
    if (replacement.descriptor >= 0) {
        close(replacement.descriptor);
        replacement.descriptor = -1;
    }
    if (!replacement.name.empty()) {
        unlinkat(folder, replacement.name.c_str(), 0);
        replacement.name.clear();
    }
}

}  // namespace posix
