// The state file as a real run uses it. Reading opens the file itself, and only a plain file,
// looked at before it is opened. Writing never goes into the file: the new content goes to a
// replacement beside it, which takes the file's place at the close, whole, or not at all.
// Every failure on the way leaves the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/host/retrying_io.h"
#include "platform/posix/files/errno_failure.h"
#include "platform/posix/files/file_operations.h"
#include "platform/posix/files/replacement_file.h"
#include "platform/posix/files/state_folder.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

// Handles are numbered from 5 up, as the operating system numbers them after the standard
// ones.
constexpr FileHandle kFirstHandle = 5;
constexpr size_t kHandleCount = 8;

struct OpenFile {
    bool used = false;
    bool creation = false;  // the handle of a creation, which the caller closes at once
    bool writing = false;   // the descriptor is the replacement's
    bool written = false;
    bool failed = false;     // a step of the writing failed: the close drops the new content
    HostOutcome shortWrite;  // why a write took less than it was given
    int descriptor = -1;
    std::string name;
    Replacement replacement;
};

std::array<OpenFile, kHandleCount> openFiles;
// A created file is a replacement in waiting until the run opens it for writing, so that
// nothing appears under its name before its content is complete.
Replacement createdFile;

// The folder is open by the time a file of it is: its descriptor, for the steps on the file.
int folder() {
    int ignored = 0;
    return stateFolder(ignored);
}

OpenFile* fileOf(FileHandle handle) {
    const int index = handle - kFirstHandle;
    if (index < 0 || index >= static_cast<int>(kHandleCount) ||
        !openFiles[static_cast<size_t>(index)].used) {
        return nullptr;
    }
    return &openFiles[static_cast<size_t>(index)];
}

HostResult<FileResult> takeHandle(OpenFile file, const char* what) {
    for (size_t i = 0; i < kHandleCount; ++i) {
        if (!openFiles[i].used) {
            file.used = true;
            openFiles[i] = std::move(file);
            return FileResult{FileFailure::none, static_cast<uint16_t>(kFirstHandle + i)};
        }
    }
    if (file.writing) {
        discardReplacement(folder(), file.replacement);
    } else if (file.descriptor >= 0) {
        close(file.descriptor);
    }
    return failedFileStep(what, file.name, EMFILE);
}

// O_NONBLOCK keeps a lease or a lock from holding the open up; the file is a plain one, which
// the open checks again, in case the entry changed after it was looked at.
HostResult<FileResult> openForReading(const std::string& name) {
    constexpr const char* kWhat = "opening for reading";
    struct stat looked {};
    const int error = lookAtPlainFile(name, looked);
    if (error != 0) {
        return failedFileStep(kWhat, name, error);
    }
    const int descriptor =
        openat(folder(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return failedFileStep(kWhat, name, errno);
    }
    struct stat opened {};
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_ino != looked.st_ino || opened.st_dev != looked.st_dev) {
        close(descriptor);
        return failedFileStep(kWhat, name, EACCES);
    }
    const int statusFlags = fcntl(descriptor, F_GETFL);
    if (statusFlags >= 0) {
        fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK);
    }
    OpenFile file;
    file.descriptor = descriptor;
    file.name = name;
    return takeHandle(std::move(file), kWhat);
}

HostResult<FileResult> openReplacement(Replacement replacement, const std::string& name,
                                       const char* what) {
    OpenFile file;
    file.writing = true;
    file.descriptor = replacement.descriptor;
    file.name = name;
    file.replacement = std::move(replacement);
    return takeHandle(std::move(file), what);
}

HostResult<FileResult> openForWriting(const std::string& name) {
    constexpr const char* kWhat = "opening for writing";
    if (!createdFile.name.empty() && createdFile.target == name) {
        Replacement created = std::move(createdFile);
        createdFile = Replacement{};
        return openReplacement(std::move(created), name, kWhat);
    }
    struct stat old {};
    int error = lookAtPlainFile(name, old);
    if (error == 0) {
        error = mayReplaceFile(name);
    }
    Replacement replacement;
    if (error == 0) {
        error = beginReplacement(folder(), name, &old, replacement);
    }
    if (error != 0) {
        return failedFileStep(kWhat, name, error);
    }
    return openReplacement(std::move(replacement), name, kWhat);
}

HostResult<FileResult> openFile(const std::string& name, FileAccess access) {
    return access == FileAccess::readOnly ? openForReading(name) : openForWriting(name);
}

HostResult<FileResult> createFile(const std::string& name) {
    constexpr const char* kWhat = "creating";
    int error = 0;
    if (stateFolder(error) < 0) {
        return failedFileStep(kWhat, name, error);
    }
    // Whatever stands under the name is only ever replaced, never opened; anything but a plain
    // file is refused as the open would refuse it.
    struct stat old {};
    error = lookAtPlainFile(name, old);
    const bool exists = error == 0;
    if (exists) {
        error = mayReplaceFile(name);
    } else if (error == ENOENT) {
        error = 0;
    }
    if (error == 0) {
        discardReplacement(folder(), createdFile);
        error = beginReplacement(folder(), name, exists ? &old : nullptr, createdFile);
    }
    if (error != 0) {
        return failedFileStep(kWhat, name, error);
    }
    OpenFile file;
    file.creation = true;
    file.name = name;
    return takeHandle(std::move(file), kWhat);
}

bool isOpen(FileHandle handle) {
    return fileOf(handle) != nullptr;
}

HostResult<FileResult> readFile(FileHandle handle, uint8_t* buffer, uint16_t count) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr || file->descriptor < 0) {
        return FileResult{FileFailure::other, 0};
    }
    const ssize_t got = host::retryOnSignal([&] { return read(file->descriptor, buffer, count); });
    if (got < 0) {
        return failedFileStep("reading", file->name, errno);
    }
    return FileResult{FileFailure::none, static_cast<uint16_t>(got)};
}

HostResult<FileResult> cutFile(OpenFile& file) {
    const off_t position = lseek(file.descriptor, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file.descriptor, position) != 0) {
        file.failed = true;
        return failedFileStep("cutting", file.name, errno);
    }
    // The cut behind a short write succeeds, but the run then ends with the short write's
    // error: its account stays the one told.
    if (file.shortWrite) {
        return {FileResult{FileFailure::none, 0}, *file.shortWrite};
    }
    return FileResult{FileFailure::none, 0};
}

HostResult<FileResult> writeFile(FileHandle handle, const uint8_t* bytes, uint16_t count) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr || file->descriptor < 0) {
        return FileResult{FileFailure::other, 0};
    }
    file->written = true;
    if (count == 0) {
        // A write of nothing cuts the file at the file pointer.
        return cutFile(*file);
    }
    const host::WriteAllResult result = host::writeAll(file->descriptor, bytes, count);
    const auto done = static_cast<uint16_t>(result.written);
    if (result.error != 0) {
        file->failed = true;
        const int error = result.error;
        if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
            // A full disk takes what it can; the short count tells the caller.
            file->shortWrite = stateFileFailure("writing", file->name, error);
            return {FileResult{FileFailure::none, done}, *file->shortWrite};
        }
        return failedFileStep("writing", file->name, error);
    }
    return FileResult{FileFailure::none, done};
}

HostResult<SeekResult> seekFile(FileHandle handle, SeekOrigin origin, int32_t offset) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr || file->descriptor < 0) {
        return SeekResult{FileFailure::other, 0};
    }
    const int whence = origin == SeekOrigin::fromStart     ? SEEK_SET
                       : origin == SeekOrigin::fromCurrent ? SEEK_CUR
                                                           : SEEK_END;
    const off_t position = lseek(file->descriptor, offset, whence);
    const int error = position < 0 ? errno : position > INT32_MAX ? EOVERFLOW : 0;
    if (error != 0) {
        file->failed = true;
        return {SeekResult{fileFailureOfErrno(error), 0},
                stateFileFailure("moving the file pointer", file->name, error)};
    }
    return SeekResult{FileFailure::none, static_cast<int32_t>(position)};
}

HostResult<FileFailure> closeReplacement(OpenFile& closing) {
    // A file closed after a failed step, or never written, keeps its old content.
    if (!closing.written || closing.failed) {
        discardReplacement(folder(), closing.replacement);
        return FileFailure::none;
    }
    const char* step = nullptr;
    const int error = commitReplacement(folder(), stateFolderSyncable(), closing.replacement, step);
    if (error != 0) {
        return {fileFailureOfErrno(error), stateFileFailure(step, closing.name, error)};
    }
    noteRecordWritten();
    return FileFailure::none;
}

HostResult<FileFailure> closeFile(FileHandle handle) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr) {
        return FileFailure::other;
    }
    OpenFile closing = std::move(*file);
    *file = OpenFile{};
    if (closing.creation) {
        return FileFailure::none;
    }
    if (closing.writing) {
        return closeReplacement(closing);
    }
    if (close(closing.descriptor) != 0 && errno != EINTR) {
        const int error = errno;
        return {fileFailureOfErrno(error), stateFileFailure("closing", closing.name, error)};
    }
    return FileFailure::none;
}

constexpr FileOperations kRealFiles = {openFile,  createFile, isOpen,   readFile,
                                       writeFile, seekFile,   closeFile};

}  // namespace

const FileOperations& realFileOperations() {
    return kRealFiles;
}

}  // namespace posix
