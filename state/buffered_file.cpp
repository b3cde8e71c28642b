#include "state/buffered_file.h"

#include "console/frame.h"
#include "state/file_failure_numbers.h"
#include "state/state_file.h"

namespace {

constexpr uint8_t kEndOfTextByte = 0x1A;

BufferedFile theFile;
bool fileIsOpen = false;

void releaseFile() {
    fileIsOpen = false;
}

// A failed step of an open file: a hardware fault drops the file before its number is raised;
// any other refusal leaves the file open, and the end of the run closes it.
[[noreturn]] void abandonAt(ErrorNumber number, ErrorLocation location);

[[noreturn, gnu::noinline]] void raiseFileStepError(FileFailure failure, ErrorNumber number) {
    const ErrorLocation location = YEARKEEP_CALLER_LOCATION();
    if (isCriticalFailure(failure)) {
        abandonAt(criticalErrorNumber(failure), location);
    }
    raiseErrorAt(number, location);
}

void refillBuffer(BufferedFile& file) {
    const FileResult result = fileRead(file.handle, file.buffer, kFileBufferSize);
    if (result.failure != FileFailure::none) {
        raiseFileStepError(result.failure, refusedOperationNumber(result.failure));
    }
    // A platform that claims more than the buffer holds is taken at the buffer's size.
    file.byteCount = result.value < kFileBufferSize ? result.value : kFileBufferSize;
    file.nextByte = 0;
    if (file.byteCount == 0) {
        file.atEnd = true;
    }
}

// Hands the buffered bytes over in one write, over what the file holds from the file pointer
// on. A write that fails releases the file before its error is raised; a short one (a full
// disk) first cuts the file behind the bytes it took, so that only they remain.
void writeOut(BufferedFile& file) {
    if (file.byteCount == 0) {
        return;
    }
    const uint16_t given = file.byteCount;
    file.byteCount = 0;
    const FileResult written = fileWrite(file.handle, file.buffer, given);
    if (written.failure != FileFailure::none) {
        abandonBufferedFile(refusedOperationNumber(written.failure));
    }
    if (written.value < given) {
        fileWrite(file.handle, file.buffer, 0);
        abandonBufferedFile(kErrorDiskFull);
    }
}

// The new line goes over the start of the old one, in the cluster the file already has, and
// only then is the file cut behind it: a power cut at any moment of the save leaves a whole
// line, old or new, at the start of the file. A cut before the new bytes would leave an empty
// file, and the file system would give the old cluster away before the new one is written.
void closeWrittenFile(BufferedFile& file) {
    writeOut(file);
    const FileResult cut = fileWrite(file.handle, file.buffer, 0);
    if (cut.failure != FileFailure::none) {
        abandonBufferedFile(refusedOperationNumber(cut.failure));
    }
    const SeekResult end = fileSeek(file.handle, SeekOrigin::fromEnd, 0);
    if (end.failure != FileFailure::none) {
        abandonBufferedFile(failureNumberOr(end.failure, kErrorBadRecordNumber));
    }
}

}  // namespace

void resetOpenFile() {
    releaseFile();
}

BufferedFile* openBufferedFile() {
    return fileIsOpen ? &theFile : nullptr;
}

BufferedFile& takeBufferedFile(FileHandle handle, FileDirection direction) {
    theFile.handle = handle;
    theFile.direction = direction;
    theFile.byteCount = 0;
    theFile.nextByte = 0;
    theFile.atEnd = false;
    fileIsOpen = true;
    return theFile;
}

namespace {

[[noreturn]] void abandonAt(ErrorNumber number, ErrorLocation location) {
    if (fileIsOpen) {
        releaseFile();
        fileClose(theFile.handle);
    }
    raiseErrorAt(number, location);
}

}  // namespace

[[noreturn]] void abandonBufferedFile(ErrorNumber number) {
    abandonAt(number, YEARKEEP_CALLER_LOCATION());
}

bool readBufferedByte(BufferedFile& file, uint8_t& byte) {
    if (file.atEnd) {
        return false;
    }
    if (file.nextByte >= file.byteCount) {
        refillBuffer(file);
        if (file.atEnd) {
            return false;
        }
    }
    byte = file.buffer[file.nextByte++];
    if (byte == kEndOfTextByte) {
        file.atEnd = true;
        return false;
    }
    return true;
}

void pushBackBufferedByte(BufferedFile& file) {
    if (file.nextByte > 0) {
        --file.nextByte;
    }
}

[[gnu::noinline]] void putBufferedByte(BufferedFile& file, uint8_t byte) {
    if (file.byteCount == kFileBufferSize) {
        writeOut(file);
    }
    file.buffer[file.byteCount++] = byte;
}

void putBufferedText(BufferedFile& file, TextView text) {
    for (int16_t i = 0; i < text.length; ++i) {
        putBufferedByte(file, static_cast<uint8_t>(text.data[i]));
    }
}

int32_t bufferedFileLength(BufferedFile& file) {
    const SeekResult here = fileSeek(file.handle, SeekOrigin::fromCurrent, 0);
    if (here.failure != FileFailure::none) {
        raiseFileStepError(here.failure, kErrorBadRecordNumber);
    }
    const SeekResult end = fileSeek(file.handle, SeekOrigin::fromEnd, 0);
    if (end.failure != FileFailure::none) {
        raiseFileStepError(end.failure, kErrorBadRecordNumber);
    }
    const SeekResult back = fileSeek(file.handle, SeekOrigin::fromStart, here.position);
    if (back.failure != FileFailure::none) {
        raiseFileStepError(back.failure, kErrorBadRecordNumber);
    }
    return end.position;
}

void closeAllFiles() {
    if (!fileIsOpen) {
        return;
    }
    BufferedFile& file = theFile;
    if (file.direction == FileDirection::writing) {
        closeWrittenFile(file);
    }
    // The file is released before the close, so that a refused close is not tried again by
    // the end of the run.
    releaseFile();
    const FileFailure closed = fileClose(file.handle);
    if (closed != FileFailure::none) {
        raiseError(refusedOperationNumber(closed));
    }
}
