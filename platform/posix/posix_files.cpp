// Drive C: is the state folder. Its one file is opened by name inside the folder, never through
// a link, and only when it is a plain file; what was written to it is on the disk when it is
// closed. A dry run reads for real, keeps what it would write in memory, and tells about it at
// the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/posix/errno_failure.h"
#include "platform/posix/explanations.h"
#include "platform/posix/host.h"

namespace {

// Handles are numbered from 5 up, as the operating system numbers them after the standard
// ones.
constexpr FileHandle kFirstHandle = 5;
constexpr size_t kHandleCount = 8;
constexpr mode_t kNewFileMode = 0644;
constexpr uint16_t kDiskFileOnDriveC = 0x0002;

struct OpenFile {
    bool used = false;
    int descriptor = -1;  // -1 for a file that a dry run keeps in memory
    bool written = false;
    std::string name;
    std::string content;  // a dry run's file
    size_t position = 0;
};

std::array<OpenFile, kHandleCount> openFiles;
int folderDescriptor = -1;
bool folderSyncable = false;
// The run created the file, so the folder has a new entry to bring to the disk.
bool newFolderEntry = false;
ExtendedError lastExtendedError = ExtendedError::otherReason;
// Names a dry run has created, as far as its later opens are concerned.
std::string pretendCreated;

FileFailure failure(const char* what, const std::string& name, int error) {
    lastExtendedError = posix::extendedErrorOfErrno(error);
    posix::noteStateFileFailure(name, what, error);
    return posix::fileFailureOfErrno(error);
}

void succeeded() {
    posix::clearHostFailure();
}

// The file name inside drive C:'s root; empty for a path on another drive or in a subfolder.
bool nameOnDriveC(const char* path, std::string& name) {
    if ((path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\') {
        return false;
    }
    name = path + 3;
    return !name.empty() && name.find_first_of("\\/") == std::string::npos;
}

bool isDriveC(const char* path) {
    return (path[0] == 'C' || path[0] == 'c') && path[1] == ':';
}

int openFolder(int& error) {
    if (folderDescriptor >= 0) {
        return folderDescriptor;
    }
    const char* folder = posix::hostSettings().stateDir.c_str();
    folderDescriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folderSyncable = folderDescriptor >= 0;
    if (folderDescriptor < 0 && errno == EACCES) {
        // A folder that may be searched but not listed still gives access to its file.
        folderDescriptor = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    error = errno;
    return folderDescriptor;
}

OpenFile* fileOf(FileHandle handle) {
    const int index = handle - kFirstHandle;
    if (index < 0 || index >= static_cast<int>(kHandleCount) ||
        !openFiles[static_cast<size_t>(index)].used) {
        return nullptr;
    }
    return &openFiles[static_cast<size_t>(index)];
}

FileResult takeHandle(int descriptor, const std::string& name) {
    for (size_t i = 0; i < kHandleCount; ++i) {
        if (!openFiles[i].used) {
            openFiles[i] = OpenFile{};
            openFiles[i].used = true;
            openFiles[i].descriptor = descriptor;
            openFiles[i].name = name;
            succeeded();
            return FileResult{FileFailure::none, static_cast<uint16_t>(kFirstHandle + i)};
        }
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
    return FileResult{failure("opening", name, EMFILE), 0};
}

// Opens the file by its name in the folder without following a link, and only a plain file;
// O_NONBLOCK keeps a named pipe from holding the open up.
int openInFolder(const std::string& name, int flags, int& error) {
    const int folder = openFolder(error);
    if (folder < 0) {
        return -1;
    }
    const int descriptor = openat(
        folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kNewFileMode);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        error = EACCES;
        return -1;
    }
    const int statusFlags = fcntl(descriptor, F_GETFL);
    if (statusFlags >= 0) {
        fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK);
    }
    return descriptor;
}

FileResult openNamed(const char* path, int flags, const char* what) {
    std::string name;
    if (!nameOnDriveC(path, name)) {
        return FileResult{failure(what, path, ENOTDIR), 0};
    }
    int error = 0;
    const int descriptor = openInFolder(name, flags, error);
    if (descriptor < 0) {
        return FileResult{failure(what, name, error), 0};
    }
    return takeHandle(descriptor, name);
}

// A dry run's open for writing: the file is looked at as the real open would find it (a plain
// file by that name, not a link, that this user may write), without opening it for writing, and
// the writes then go to memory.
FileResult openForDryRun(const char* path) {
    std::string name;
    if (!nameOnDriveC(path, name)) {
        return FileResult{failure("opening for writing", path, ENOTDIR), 0};
    }
    if (name == pretendCreated) {
        return takeHandle(-1, name);
    }
    int error = 0;
    const int folder = openFolder(error);
    if (folder < 0) {
        return FileResult{failure("opening for writing", name, error), 0};
    }
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return FileResult{failure("opening for writing", name, errno), 0};
    }
    if (S_ISLNK(status.st_mode)) {
        return FileResult{failure("opening for writing", name, ELOOP), 0};
    }
    if (!S_ISREG(status.st_mode)) {
        return FileResult{failure("opening for writing", name, EACCES), 0};
    }
    if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
        return FileResult{failure("opening for writing", name, errno), 0};
    }
    return takeHandle(-1, name);
}

FileResult createForDryRun(const char* path) {
    std::string name;
    if (!nameOnDriveC(path, name)) {
        return FileResult{failure("creating", path, ENOTDIR), 0};
    }
    int error = 0;
    const int folder = openFolder(error);
    if (folder < 0) {
        return FileResult{failure("creating", name, error), 0};
    }
    if (faccessat(AT_FDCWD, posix::hostSettings().stateDir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return FileResult{failure("creating", name, errno), 0};
    }
    pretendCreated = name;
    return takeHandle(-1, name);
}

std::string quoted(const std::string& bytes) {
    std::string text = "\"";
    for (const char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c >= 0x20 && c < 0x7F) {
            text += c;
        } else {
            text += '?';
        }
    }
    return text + "\"";
}

}  // namespace

FileFailure driveCheck(const char* path, bool& exists) {
    exists = false;
    if (!isDriveC(path)) {
        return FileFailure::none;
    }
    struct stat status {};
    if (stat(posix::hostSettings().stateDir.c_str(), &status) == 0) {
        exists = S_ISDIR(status.st_mode);
        if (!exists) {
            posix::noteHostFailureText(
                posix::missingStateFolder(posix::hostSettings().stateDir, 0));
        }
        return FileFailure::none;
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
        posix::noteHostFailureText(
            posix::missingStateFolder(posix::hostSettings().stateDir, error));
        return FileFailure::none;
    }
    // A folder that cannot even be looked at exists; the open then tells what stands in the
    // way.
    exists = true;
    return FileFailure::none;
}

FileResult fileOpen(const char* path, FileAccess access) {
    if (access == FileAccess::readOnly) {
        return openNamed(path, O_RDONLY, "opening for reading");
    }
    if (posix::hostSettings().dryRun) {
        return openForDryRun(path);
    }
    return openNamed(path, O_WRONLY, "opening for writing");
}

FileResult fileCreate(const char* path) {
    if (posix::hostSettings().dryRun) {
        return createForDryRun(path);
    }
    const FileResult result = openNamed(path, O_WRONLY | O_CREAT | O_TRUNC, "creating");
    newFolderEntry = newFolderEntry || result.failure == FileFailure::none;
    return result;
}

FileResult fileDeviceInfo(FileHandle handle) {
    if (fileOf(handle) == nullptr) {
        return FileResult{FileFailure::other, 0};
    }
    // Only plain files are ever opened.
    return FileResult{FileFailure::none, kDiskFileOnDriveC};
}

FileResult fileRead(FileHandle handle, uint8_t* buffer, uint16_t count) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr || file->descriptor < 0) {
        return FileResult{FileFailure::other, 0};
    }
    for (;;) {
        const ssize_t got = read(file->descriptor, buffer, count);
        if (got >= 0) {
            succeeded();
            return FileResult{FileFailure::none, static_cast<uint16_t>(got)};
        }
        if (errno != EINTR) {
            return FileResult{failure("reading", file->name, errno), 0};
        }
    }
}

FileResult fileWrite(FileHandle handle, const uint8_t* bytes, uint16_t count) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr) {
        return FileResult{FileFailure::other, 0};
    }
    file->written = true;
    if (file->descriptor < 0) {
        file->content.resize(file->position);
        file->content.append(reinterpret_cast<const char*>(bytes), count);
        file->position += count;
        return FileResult{FileFailure::none, count};
    }
    if (count == 0) {
        // A write of nothing cuts the file at the file pointer.
        const off_t position = lseek(file->descriptor, 0, SEEK_CUR);
        if (position < 0 || ftruncate(file->descriptor, position) != 0) {
            return FileResult{failure("cutting", file->name, errno), 0};
        }
        succeeded();
        return FileResult{FileFailure::none, 0};
    }
    uint16_t done = 0;
    while (done < count) {
        const ssize_t written = write(file->descriptor, bytes + done, count - done);
        if (written > 0) {
            done = static_cast<uint16_t>(done + written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        const int error = written < 0 ? errno : ENOSPC;
        if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
            // A full disk takes what it can; the short count tells the caller.
            posix::noteStateFileFailure(file->name, "writing", error);
            return FileResult{FileFailure::none, done};
        }
        return FileResult{failure("writing", file->name, error), 0};
    }
    succeeded();
    return FileResult{FileFailure::none, done};
}

SeekResult fileSeek(FileHandle handle, SeekOrigin origin, int32_t offset) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr) {
        return SeekResult{FileFailure::other, 0};
    }
    if (file->descriptor < 0) {
        const long base = origin == SeekOrigin::fromStart ? 0
                          : origin == SeekOrigin::fromCurrent
                              ? static_cast<long>(file->position)
                              : static_cast<long>(file->content.size());
        const long target = base + offset;
        if (target < 0) {
            return SeekResult{FileFailure::other, 0};
        }
        file->position = static_cast<size_t>(target);
        return SeekResult{FileFailure::none, static_cast<int32_t>(target)};
    }
    const int whence = origin == SeekOrigin::fromStart     ? SEEK_SET
                       : origin == SeekOrigin::fromCurrent ? SEEK_CUR
                                                           : SEEK_END;
    const off_t position = lseek(file->descriptor, offset, whence);
    if (position < 0) {
        return SeekResult{failure("moving the file pointer", file->name, errno), 0};
    }
    if (position > INT32_MAX) {
        return SeekResult{failure("moving the file pointer", file->name, EOVERFLOW), 0};
    }
    succeeded();
    return SeekResult{FileFailure::none, static_cast<int32_t>(position)};
}

FileFailure fileClose(FileHandle handle) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr) {
        return FileFailure::other;
    }
    OpenFile closing = *file;
    *file = OpenFile{};
    if (closing.descriptor < 0) {
        if (closing.written) {
            posix::noteDryRunWrite("write " + posix::hostSettings().stateDir + "/" + closing.name +
                                   ": " + quoted(closing.content));
        }
        return FileFailure::none;
    }
    int error = 0;
    // What was written is on the disk before the close says so, and so is the folder entry of a
    // file this run created.
    if (closing.written && fsync(closing.descriptor) != 0) {
        error = errno;
    }
    if (close(closing.descriptor) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error == 0 && closing.written && newFolderEntry && folderSyncable &&
        fsync(folderDescriptor) != 0) {
        error = errno;
    }
    if (error != 0) {
        return failure("closing", closing.name, error);
    }
    return FileFailure::none;
}

ExtendedError extendedError() {
    return lastExtendedError;
}
