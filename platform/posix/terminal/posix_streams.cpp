// The standard streams: a stream that is not a terminal is redirected.
#include "platform/posix/terminal/terminal.h"
#include "platform/streams.h"

bool isConsoleStream(StandardStream stream) {
    return stream == StandardStream::input ? posix::inputIsTerminal() : posix::outputIsTerminal();
}

void writeStdoutByte(uint8_t byte) {
    const char character = static_cast<char>(byte);
    posix::writeOutput(&character, 1);
}

// Only a person at a terminal is ever waited for: redirected input (a file, a pipe, the
// /dev/null of a systemd unit) is never read and counts as ended, so the run ends where it
// would have waited for a key.
int16_t readStdinByte() {
    posix::flushOutput();
    return -1;
}
