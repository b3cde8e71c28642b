// Drive C: is the state folder, and its files are named inside it. The platform's file services
// go to the set of file operations chosen at the start: the real files, or a dry run's.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/posix/explanations.h"
#include "platform/posix/files/file_operations.h"
#include "platform/posix/files/state_folder.h"
#include "platform/posix/host.h"

namespace {

constexpr uint16_t kDiskFileOnDriveC = 0x0002;

const posix::FileOperations* chosen = &posix::realFileOperations();

// The name inside the state folder; a path on another drive or in a subfolder is not found.
bool nameOf(const char* path, const char* what, std::string& name, FileResult& failed) {
    if (posix::nameOnDriveC(path, name)) {
        return true;
    }
    failed = FileResult{posix::fileStepFailure(what, path, ENOTDIR), 0};
    return false;
}

}  // namespace

void posix::chooseFileOperations(const FileOperations& operations) {
    chosen = &operations;
}

FileFailure driveCheck(const char* path, bool& exists) {
    exists = false;
    if (!posix::isDriveC(path)) {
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
    std::string name;
    FileResult failed{};
    const char* what =
        access == FileAccess::readOnly ? "opening for reading" : "opening for writing";
    return nameOf(path, what, name, failed) ? chosen->open(name, access) : failed;
}

FileResult fileCreate(const char* path) {
    std::string name;
    FileResult failed{};
    return nameOf(path, "creating", name, failed) ? chosen->create(name) : failed;
}

FileResult fileDeviceInfo(FileHandle handle) {
    if (!chosen->isOpen(handle)) {
        return FileResult{FileFailure::other, 0};
    }
    // Only plain files are ever opened.
    return FileResult{FileFailure::none, kDiskFileOnDriveC};
}

FileResult fileRead(FileHandle handle, uint8_t* buffer, uint16_t count) {
    return chosen->read(handle, buffer, count);
}

FileResult fileWrite(FileHandle handle, const uint8_t* bytes, uint16_t count) {
    return chosen->write(handle, bytes, count);
}

SeekResult fileSeek(FileHandle handle, SeekOrigin origin, int32_t offset) {
    return chosen->seek(handle, origin, offset);
}

FileFailure fileClose(FileHandle handle) {
    return chosen->close(handle);
}

ExtendedError extendedError() {
    return posix::latestExtendedError();
}
