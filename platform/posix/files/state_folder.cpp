/*
 * Maps drive C: onto one host folder and answers what may be done with the files in it. Once
 * stateFolder has opened the folder, later calls share that descriptor. The checks return 0 or an
 * error number, and failedFileStep turns such a number into a result with both the failure kind
 * and its cause.
 */
#include "platform/posix/files/state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/explanations.h"
#include "platform/posix/files/errno_failure.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

int folderDescriptor = -1;
bool folderSyncable = false;

}  // namespace

bool nameOnDriveC(const char* path, std::string& name) {
    if (!isDriveC(path) || path[2] != '\\') {
        return false;
    }
    // "C:\YEARKEEP.DAT" gives "YEARKEEP.DAT"; "C:\" and "C:\A\B" give false, though `name` is
    // overwritten by then.
    name = path + 3;
    return !name.empty() && name.find_first_of("\\/") == std::string::npos;
}

bool isDriveC(const char* path) {
    return (path[0] == 'C' || path[0] == 'c') && path[1] == ':';
}

int stateFolder(int& error) {
    if (folderDescriptor >= 0) {
        return folderDescriptor;
    }
    const char* folder = hostSettings().stateDir.c_str();
    folderDescriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Settled before the second open: fsync refuses an O_PATH descriptor, so the flag must stay
    // false for one. If both opens fail, the descriptor stays -1 and the next call tries again.
    folderSyncable = folderDescriptor >= 0;
    if (folderDescriptor < 0 && errno == EACCES) {
        folderDescriptor = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (folderDescriptor < 0) {
        error = errno;
    }
    return folderDescriptor;
}

bool stateFolderSyncable() {
    return folderSyncable;
}

int lookAtPlainFile(const std::string& name, struct stat& status) {
    int error = 0;
    const int folder = stateFolder(error);
    if (folder < 0) {
        return error;
    }
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISLNK(status.st_mode)) {
        return ELOOP;
    }
    return S_ISREG(status.st_mode) ? 0 : EACCES;
}

int mayReplaceFile(const std::string& name) {
    int error = 0;
    const int folder = stateFolder(error);
    if (folder < 0) {
        return error;
    }
    if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    // The replacement is a new entry beside the old file, so write permission on the file alone is
    // not enough.
    return mayAddToFolder();
}

int mayAddToFolder() {
    if (faccessat(AT_FDCWD, hostSettings().stateDir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return errno;
    }
    return 0;
}

std::string statePathOf(const std::string& name) {
    return hostSettings().stateDir + "/" + name;
}

HostFailure stateFileFailure(const char* what, const std::string& name, int error) {
    const std::string path = statePathOf(name);
    struct stat status {};
    // An entry that is gone or cannot be looked at counts as type 0; the reported number stays the
    // caller's `error`, whatever lstat does to errno.
    const unsigned entryType =
        lstat(path.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_mode & S_IFMT) : 0;
    return HostFailure{path, what, error, stateFileCause(error, entryType)};
}

HostResult<FileResult> failedFileStep(const char* what, const std::string& name, int error) {
    return {FileResult{fileFailureOfErrno(error), 0}, stateFileFailure(what, name, error)};
}

}  // namespace posix
