// The file operations of a dry run: reading goes through to the real files; what the run would
// write is kept in memory and told at the end. The opens for writing look at the file and the
// folder as the real opens would find them, through the access checks, without touching
// either; where the real run would stop, the dry run stops with the same error.
#include <array>
#include <cerrno>
#include <string>

#include "platform/posix/files/file_operations.h"
#include "platform/posix/files/state_folder.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

// Numbered after the real files' handles, which the dry run's reading uses.
constexpr FileHandle kFirstHandle = 13;
constexpr size_t kHandleCount = 4;

struct MemoryFile {
    bool used = false;
    bool written = false;
    std::string name;
    std::string content;
    size_t position = 0;
};

std::array<MemoryFile, kHandleCount> memoryFiles;
// The name a dry run has created, as far as its later opens are concerned.
std::string pretendCreated;

MemoryFile* memoryFileOf(FileHandle handle) {
    const int index = handle - kFirstHandle;
    if (index < 0 || index >= static_cast<int>(kHandleCount) ||
        !memoryFiles[static_cast<size_t>(index)].used) {
        return nullptr;
    }
    return &memoryFiles[static_cast<size_t>(index)];
}

HostResult<FileResult> takeHandle(const std::string& name, const char* what) {
    for (size_t i = 0; i < kHandleCount; ++i) {
        if (!memoryFiles[i].used) {
            memoryFiles[i] = MemoryFile{};
            memoryFiles[i].used = true;
            memoryFiles[i].name = name;
            return FileResult{FileFailure::none, static_cast<uint16_t>(kFirstHandle + i)};
        }
    }
    return failedFileStep(what, name, EMFILE);
}

// A refusal that ends the real run here: the dry run ends with it, and says where.
HostResult<FileResult> stopAt(const char* what, const std::string& name, int error) {
    noteDryRunStop("write " + statePathOf(name));
    return failedFileStep(what, name, error);
}

HostResult<FileResult> openFile(const std::string& name, FileAccess access) {
    constexpr const char* kWhat = "opening for writing";
    if (access == FileAccess::readOnly) {
        return realFileOperations().open(name, access);
    }
    if (name == pretendCreated) {
        return takeHandle(name, kWhat);
    }
    struct stat status {};
    int error = lookAtPlainFile(name, status);
    if (error == 0) {
        error = mayReplaceFile(name);
    }
    if (error == ENOENT) {
        // The run goes on to create the file.
        return failedFileStep(kWhat, name, error);
    }
    if (error != 0) {
        return stopAt(kWhat, name, error);
    }
    return takeHandle(name, kWhat);
}

HostResult<FileResult> createFile(const std::string& name) {
    constexpr const char* kWhat = "creating";
    int error = 0;
    if (stateFolder(error) < 0) {
        return stopAt(kWhat, name, error);
    }
    struct stat status {};
    error = lookAtPlainFile(name, status);
    if (error == 0) {
        error = mayReplaceFile(name);
    } else if (error == ENOENT) {
        error = mayAddToFolder();
    }
    if (error != 0) {
        return stopAt(kWhat, name, error);
    }
    pretendCreated = name;
    return takeHandle(name, kWhat);
}

bool isOpen(FileHandle handle) {
    return memoryFileOf(handle) != nullptr || realFileOperations().isOpen(handle);
}

HostResult<FileResult> readFile(FileHandle handle, uint8_t* buffer, uint16_t count) {
    if (memoryFileOf(handle) != nullptr) {
        return FileResult{FileFailure::other, 0};  // opened for writing only
    }
    return realFileOperations().read(handle, buffer, count);
}

HostResult<FileResult> writeFile(FileHandle handle, const uint8_t* bytes, uint16_t count) {
    MemoryFile* file = memoryFileOf(handle);
    if (file == nullptr) {
        return realFileOperations().write(handle, bytes, count);
    }
    // A write at the file pointer, which cuts the file there.
    file->written = true;
    file->content.resize(file->position);
    file->content.append(reinterpret_cast<const char*>(bytes), count);
    file->position += count;
    return FileResult{FileFailure::none, count};
}

HostResult<SeekResult> seekFile(FileHandle handle, SeekOrigin origin, int32_t offset) {
    MemoryFile* file = memoryFileOf(handle);
    if (file == nullptr) {
        return realFileOperations().seek(handle, origin, offset);
    }
    const long base = origin == SeekOrigin::fromStart     ? 0
                      : origin == SeekOrigin::fromCurrent ? static_cast<long>(file->position)
                                                          : static_cast<long>(file->content.size());
    const long target = base + offset;
    if (target < 0) {
        return SeekResult{FileFailure::other, 0};
    }
    file->position = static_cast<size_t>(target);
    return SeekResult{FileFailure::none, static_cast<int32_t>(target)};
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

HostResult<FileFailure> closeFile(FileHandle handle) {
    MemoryFile* file = memoryFileOf(handle);
    if (file == nullptr) {
        return realFileOperations().close(handle);
    }
    if (file->written) {
        noteDryRunWrite("write " + statePathOf(file->name) + ": " + quoted(file->content));
        noteRecordWritten();
    }
    *file = MemoryFile{};
    return FileFailure::none;
}

constexpr FileOperations kDryRunFiles = {openFile,  createFile, isOpen,   readFile,
                                         writeFile, seekFile,   closeFile};

}  // namespace

const FileOperations& dryRunFileOperations() {
    return kDryRunFiles;
}

}  // namespace posix
