// Opening the one file: the drive check, the open by kind of failure, and for writing the
// creation of a file that does not exist yet.
#include "console/frame.h"
#include "state/buffered_file.h"
#include "state/file_failure_numbers.h"

namespace {

// The longest path the system's file services take, without the closing NUL.
constexpr int16_t kMaxPathLength = 79;

struct PathText {
    char data[kMaxPathLength + 1];
};

// The platform takes paths closed by NUL. A path too long to name a file is not found.
[[gnu::noinline]] PathText pathTextOf(TextView path) {
    if (path.length > kMaxPathLength) {
        raiseError(kErrorPathNotFound);
    }
    PathText text{};
    for (int16_t i = 0; i < path.length; ++i) {
        text.data[i] = path.data[i];
    }
    text.data[path.length] = '\0';
    return text;
}

void requireDrive(const PathText& path) {
    bool exists = false;
    const FileFailure failure = driveCheck(path.data, exists);
    if (failure != FileFailure::none) {
        raiseError(failureNumberOr(failure, kErrorDeviceIo));
    }
    if (!exists) {
        raiseError(kErrorDeviceUnavailable);
    }
}

// The creation makes an empty file; its handle is closed at once, and the file is opened
// again like an existing one.
void createFile(const PathText& path) {
    const FileResult created = fileCreate(path.data);
    if (created.failure != FileFailure::none) {
        raiseError(createFailureNumber(created.failure));
    }
    const FileFailure closed = fileClose(static_cast<FileHandle>(created.value));
    if (closed != FileFailure::none) {
        raiseError(refusedOperationNumber(closed));
    }
}

// The device information tells a character device from a disk file. The state file is read
// and written the same way on either, so nothing follows from it; only a hardware fault
// while asking matters.
BufferedFile& setUpFile(FileHandle handle, FileDirection direction) {
    BufferedFile& file = takeBufferedFile(handle, direction);
    const FileResult information = fileDeviceInfo(handle);
    if (information.failure != FileFailure::none) {
        abandonBufferedFile(failureNumberOr(information.failure, kErrorDeviceIo));
    }
    return file;
}

}  // namespace

BufferedFile& openBufferedFileForWriting(TextView path) {
    const PathText text = pathTextOf(path);
    requireDrive(text);
    FileResult opened = fileOpen(text.data, FileAccess::writeOnly);
    if (opened.failure == FileFailure::fileNotFound) {
        createFile(text);
        opened = fileOpen(text.data, FileAccess::writeOnly);
        if (opened.failure != FileFailure::none) {
            raiseError(reopenFailureNumber(opened.failure));
        }
    } else if (opened.failure != FileFailure::none) {
        raiseError(openFailureNumber(opened.failure));
    }
    return setUpFile(static_cast<FileHandle>(opened.value), FileDirection::writing);
}

[[gnu::noinline]] BufferedFile& openBufferedFileForReading(TextView path) {
    const PathText text = pathTextOf(path);
    requireDrive(text);
    const FileResult opened = fileOpen(text.data, FileAccess::readOnly);
    if (opened.failure != FileFailure::none) {
        raiseError(openFailureNumber(opened.failure));
    }
    return setUpFile(static_cast<FileHandle>(opened.value), FileDirection::reading);
}
