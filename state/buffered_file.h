#pragma once
#include <stdint.h>

#include "console/error_numbers.h"
#include "platform/error_location.h"
#include "platform/files.h"
#include "platform/text_view.h"

// The one open file of the system, with its buffer. Reading fetches up to a whole buffer per
// platform read; writing collects the bytes and hands them over when the buffer is full or the
// file is closed, so the state file's line goes out in one write.
constexpr uint16_t kFileBufferSize = 512;

enum class FileDirection : uint8_t { reading, writing };

struct BufferedFile {
    FileHandle handle;
    FileDirection direction;
    uint8_t buffer[kFileBufferSize];
    uint16_t byteCount;  // bytes in the buffer
    // Reading: the position of the next unread byte in the buffer, and whether the data has
    // ended (a read delivered nothing, or the byte 1Ah was met).
    uint16_t nextByte;
    bool atEnd;
};

// The open steps raise on every failure and leave no file open when they do. Opening for
// writing creates the file when it does not exist; an existing file keeps its content until it
// is written out, and its old bytes behind the new ones until the close.
BufferedFile& openBufferedFileForWriting(TextView path);
BufferedFile& openBufferedFileForReading(TextView path);

// The file that is open, or none.
BufferedFile* openBufferedFile();

// Closes the open file, if any, writing out a file open for writing first.
void closeAllFiles();

// A run starts with no file open: whatever an earlier run in the same process left is
// forgotten, since the platform's handles of that run are gone.
void resetOpenFile();

// The next byte of the data; false once the data has ended. No byte at or after 1Ah is ever
// delivered.
bool readBufferedByte(BufferedFile& file, uint8_t& byte);
// The byte just read is delivered again by the next readBufferedByte.
void pushBackBufferedByte(BufferedFile& file);

void putBufferedByte(BufferedFile& file, uint8_t byte);
void putBufferedText(BufferedFile& file, TextView text);

// The length of the file in bytes; the file pointer stays where it was.
int32_t bufferedFileLength(BufferedFile& file);

// Closes the handle without writing anything out, ignoring whether the close succeeds,
// releases the file and raises the error.
[[noreturn, gnu::noinline]] void abandonBufferedFile(ErrorNumber number);

// For the open steps: the file is set up after the handle is open.
BufferedFile& takeBufferedFile(FileHandle handle, FileDirection direction);
