// The standard streams: a stream that is not a terminal is redirected.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/retrying_io.h"
#include "platform/posix/terminal/keyboard_input.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/streams.h"

namespace {

constexpr size_t kInputChunk = 512;

unsigned char inputBuffer[kInputChunk];
size_t inputLength = 0;
size_t inputPosition = 0;
bool inputEnded = false;

// Fills the buffer from standard input; false at its end or on a failure to read it.
bool fillInput() {
    for (;;) {
        // A stop signal counts as the break key; a second one while the first waits ends the
        // process.
        const ssize_t count =
            host::retryOnSignal([] { return read(STDIN_FILENO, inputBuffer, sizeof inputBuffer); },
                                [] { posix::pumpKeyboard(0); });
        if (count > 0) {
            inputLength = static_cast<size_t>(count);
            inputPosition = 0;
            return true;
        }
        if (count < 0 && errno == EAGAIN) {
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            poll(&ready, 1, -1);
            posix::pumpKeyboard(0);
            continue;
        }
        return false;
    }
}

}  // namespace

bool isConsoleStream(StandardStream stream) {
    return stream == StandardStream::input ? posix::inputIsTerminal() : posix::outputIsTerminal();
}

void writeStdoutByte(uint8_t byte) {
    const char character = static_cast<char>(byte);
    posix::writeOutput(&character, 1);
}

int16_t readStdinByte() {
    posix::flushOutput();
    if (inputPosition == inputLength && (inputEnded || !fillInput())) {
        inputEnded = true;
        return -1;
    }
    return inputBuffer[inputPosition++];
}
