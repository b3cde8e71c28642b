// Drive C: is the state folder, and its files are named inside it. The platform's file services
// go to the set of file operations chosen at the start: the real files, or a dry run's.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/posix/explanations.h"
#include "platform/posix/files/errno_failure.h"
#include "platform/posix/files/file_operations.h"
#include "platform/posix/files/state_folder.h"
#include "platform/posix/host.h"

namespace {

constexpr uint16_t kDiskFileOnDriveC = 0x0002;

const posix::FileOperations* chosen = &posix::realFileOperations();

// The name inside the state folder; a path on another drive or in a subfolder is not found.
bool nameOf(const char* path, const char* what, std::string& name,
            posix::HostResult<FileResult>& failed) {
    if (posix::nameOnDriveC(path, name)) {
        return true;
    }
    failed = posix::failedFileStep(what, path, ENOTDIR);
    return false;
}

// The result of a file service as it goes back to the program, its outcome recorded.
template <typename Result>
Result handedBack(posix::HostResult<Result> result) {
    posix::recordCallOutcome(std::move(result.failure));
    return result.value;
}

// Drive C: stands when the state folder is a folder; a folder that cannot even be looked at
// stands too, and the open then tells what is in the way.
posix::HostResult<bool> stateFolderStands() {
    const std::string& folder = posix::hostSettings().stateDir;
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            return {false, posix::failureInWords(posix::missingStateFolder(folder, 0))};
        }
        return true;
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
        return {false, posix::failureInWords(posix::missingStateFolder(folder, error))};
    }
    return true;
}

}  // namespace

void posix::chooseFileOperations(const FileOperations& operations) {
    chosen = &operations;
}

FileFailure driveCheck(const char* path, bool& exists) {
    exists =
        handedBack(posix::isDriveC(path) ? stateFolderStands() : posix::HostResult<bool>(false));
    return FileFailure::none;
}

FileResult fileOpen(const char* path, FileAccess access) {
    std::string name;
    posix::HostResult<FileResult> failed{FileResult{}};
    const char* what =
        access == FileAccess::readOnly ? "opening for reading" : "opening for writing";
    return handedBack(nameOf(path, what, name, failed) ? chosen->open(name, access) : failed);
}

FileResult fileCreate(const char* path) {
    std::string name;
    posix::HostResult<FileResult> failed{FileResult{}};
    return handedBack(nameOf(path, "creating", name, failed) ? chosen->create(name) : failed);
}

// Asks nothing of the host that could fail for a reason of its own.
FileResult fileDeviceInfo(FileHandle handle) {
    if (!chosen->isOpen(handle)) {
        return FileResult{FileFailure::other, 0};
    }
    // Only plain files are ever opened.
    return FileResult{FileFailure::none, kDiskFileOnDriveC};
}

FileResult fileRead(FileHandle handle, uint8_t* buffer, uint16_t count) {
    return handedBack(chosen->read(handle, buffer, count));
}

FileResult fileWrite(FileHandle handle, const uint8_t* bytes, uint16_t count) {
    return handedBack(chosen->write(handle, bytes, count));
}

SeekResult fileSeek(FileHandle handle, SeekOrigin origin, int32_t offset) {
    return handedBack(chosen->seek(handle, origin, offset));
}

// A close that succeeds adds nothing to the record: the program also closes the file when it
// gives up after a failed step, and raises that step's error, whose cause is the one to tell.
FileFailure fileClose(FileHandle handle) {
    posix::HostResult<FileFailure> closed = chosen->close(handle);
    if (closed.failure) {
        posix::recordCallOutcome(std::move(closed.failure));
    }
    return closed.value;
}

// The extended error information of the latest call, as the system keeps it.
ExtendedError extendedError() {
    const posix::HostOutcome& last = posix::lastCallOutcome();
    return posix::extendedErrorOfErrno(last ? last->error : 0);
}
