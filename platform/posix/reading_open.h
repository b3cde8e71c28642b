#pragma once
// The opens of what the command reads outside its state folder (the settings file, /etc/adjtime,
// the clock device): what stands at the path is looked at first, through a descriptor that
// opens nothing, and only a thing of the kind wanted is then opened, without waiting. A named
// pipe, a socket, a folder or a device where a file belongs never holds the boot up.
#include <string>

namespace posix {

// Why a path could not be opened or read.
struct ReadingFault {
    int error = 0;  // the error of the look, the open or a read
    // The type bits (S_IFMT) of what stands at the path when it is not of the kind wanted, or
    // S_IFLNK for a symbolic link to nothing; 0 otherwise.
    unsigned kind = 0;

    bool any() const { return error != 0 || kind != 0; }
    // Nothing at all stands at the path.
    bool missing() const;
};

struct ReadingOpen {
    int descriptor = -1;  // open for reading, when there is no fault
    ReadingFault fault;
};

// Opens `path`, following symbolic links, when what stands there is of the kind `wanted`
// (S_IFREG, S_IFCHR); the descriptor does not block.
ReadingOpen openForReading(const std::string& path, unsigned wanted);

// The fault for a message: "it is a named pipe, not a plain file", "it is a symbolic link to
// nothing", or the system's text of the error.
std::string readingFaultText(const ReadingFault& fault, unsigned wanted);

}  // namespace posix
