#pragma once
// The two sets of operations behind the platform's file services, one of which is chosen at the
// start of the process: the real files, and the dry run, which reads through the real files and
// keeps what it would write in memory. Names are file names inside the state folder.
#include <string>

#include "platform/files.h"
#include "platform/posix/host_failure.h"

namespace posix {

// Each operation gives its result with the cause of a failure (host_failure.h).
struct FileOperations {
    HostResult<FileResult> (*open)(const std::string& name, FileAccess access);
    HostResult<FileResult> (*create)(const std::string& name);
    bool (*isOpen)(FileHandle handle);
    HostResult<FileResult> (*read)(FileHandle handle, uint8_t* buffer, uint16_t count);
    HostResult<FileResult> (*write)(FileHandle handle, const uint8_t* bytes, uint16_t count);
    HostResult<SeekResult> (*seek)(FileHandle handle, SeekOrigin origin, int32_t offset);
    HostResult<FileFailure> (*close)(FileHandle handle);
};

const FileOperations& realFileOperations();
const FileOperations& dryRunFileOperations();

void chooseFileOperations(const FileOperations& operations);

}  // namespace posix
