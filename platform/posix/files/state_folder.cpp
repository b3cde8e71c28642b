#include "platform/posix/files/state_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/files/errno_failure.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

int folderDescriptor = -1;
bool folderSyncable = false;
ExtendedError lastExtendedError = ExtendedError::otherReason;

}  // namespace

bool nameOnDriveC(const char* path, std::string& name) {
    if (!isDriveC(path) || path[2] != '\\') {
        return false;
    }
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

FileFailure fileStepFailure(const char* what, const std::string& name, int error) {
    lastExtendedError = extendedErrorOfErrno(error);
    noteStateFileFailure(name, what, error);
    return fileFailureOfErrno(error);
}

void fileStepSucceeded() {
    clearHostFailure();
}

ExtendedError latestExtendedError() {
    return lastExtendedError;
}

}  // namespace posix
