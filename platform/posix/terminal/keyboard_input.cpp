#include "platform/posix/terminal/keyboard_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <deque>
#include <string>

#include "platform/posix/host.h"
#include "platform/posix/terminal/key_decoder.h"
#include "platform/posix/terminal/terminal.h"

namespace posix {

namespace {

// A terminal sends the bytes of one key together; an ESC that nothing follows within this time
// is the ESC key itself.
constexpr int kSettleMilliseconds = 50;
constexpr size_t kReadChunk = 256;

volatile sig_atomic_t stopSignals = 0;
volatile sig_atomic_t lastStopSignal = SIGTERM;
long handledStopSignals = 0;

KeyHook hook{};
std::string undecoded;
long long lastByteTime = 0;
std::deque<KeyEvent> keyBuffer;
bool gone = false;

void onStopSignal(int signalNumber) {
    lastStopSignal = signalNumber;
    stopSignals = stopSignals + 1;
}

// A stop from the terminal (SIGTSTP) and the continue after it (SIGCONT, from fg or bg) are
// acted on at the next look at the keyboard, which every wait makes often.
volatile sig_atomic_t suspendRequested = 0;
volatile sig_atomic_t continued = 0;

void onSuspendSignal(int) {
    suspendRequested = 1;
}

void onContinueSignal(int) {
    continued = 1;
}

void catchSignal(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for a key is interrupted, so that the request is seen at once.
    action.sa_flags = 0;
    sigaction(signalNumber, &action, nullptr);
}

// The stop gives the shell the terminal as it was found and stops the process as the signal
// would have; once it continues, the run's own terminal modes and hidden cursor come back.
void handleJobControl() {
    if (suspendRequested != 0) {
        suspendRequested = 0;
        suspendTerminal();
        std::signal(SIGTSTP, SIG_DFL);
        std::raise(SIGTSTP);
        catchSignal(SIGTSTP, onSuspendSignal);
        continued = 1;
    }
    if (continued != 0) {
        continued = 0;
        resumeTerminal();
    }
}

long long nowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A stop signal is a break key from outside. One that comes while an earlier break is still
// waiting for the program's next check (the program is waiting for a key) ends the process.
void handleStopSignals() {
    handleJobControl();
    if (!hook.installed) {
        return;
    }
    while (handledStopSignals < stopSignals) {
        ++handledStopSignals;
        if (hook.breakRequested) {
            endHostProcessBySignal(lastStopSignal);
        }
        hookBreak(hook);
    }
}

// Reads what is there, after waiting up to `waitMilliseconds` for it; false when nothing came.
bool readAvailable(int descriptor, int waitMilliseconds) {
    pollfd ready{descriptor, POLLIN, 0};
    if (poll(&ready, 1, waitMilliseconds) <= 0) {
        return false;
    }
    if ((ready.revents & POLLIN) == 0) {
        gone = (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        return false;
    }
    char chunk[kReadChunk];
    const ssize_t count = read(descriptor, chunk, sizeof chunk);
    if (count > 0) {
        undecoded.append(chunk, static_cast<size_t>(count));
        lastByteTime = nowMilliseconds();
        return true;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        gone = true;
    }
    return false;
}

// Decodes the whole keystrokes at the front; false when an unfinished sequence is left.
bool decodeUndecoded(bool settled) {
    while (!undecoded.empty()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(undecoded.data());
        const DecodeResult result = decodeKey(bytes, undecoded.size(), settled);
        if (result.status == DecodeStatus::incomplete) {
            return false;
        }
        if (result.status == DecodeStatus::key && hookKeystroke(hook, result.event)) {
            keyBuffer.push_back(result.event);
        }
        undecoded.erase(0, result.consumed);
    }
    return true;
}

}  // namespace

void installStopSignals() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
        catchSignal(signalNumber, onStopSignal);
    }
    catchSignal(SIGTSTP, onSuspendSignal);
    catchSignal(SIGCONT, onContinueSignal);
}

long stopSignalCount() {
    return stopSignals;
}

void pumpKeyboard(int waitMilliseconds) {
    handleStopSignals();
    const int descriptor = keyboardDescriptor();
    if (descriptor < 0 || gone) {
        if (waitMilliseconds > 0) {
            poll(nullptr, 0, waitMilliseconds);
        }
        handleStopSignals();
        return;
    }
    readAvailable(descriptor, waitMilliseconds);
    while (!decodeUndecoded(gone)) {
        const long long left = kSettleMilliseconds - (nowMilliseconds() - lastByteTime);
        if (left <= 0) {
            decodeUndecoded(true);
            break;
        }
        readAvailable(descriptor, static_cast<int>(left));
    }
    handleStopSignals();
}

bool keyInBuffer() {
    return !keyBuffer.empty();
}

KeyEvent takeKeyFromBuffer() {
    const KeyEvent event = keyBuffer.front();
    keyBuffer.pop_front();
    return event;
}

void clearKeyBuffer() {
    keyBuffer.clear();
}

bool keyboardGone() {
    return gone;
}

KeyHook& keyHook() {
    return hook;
}

bool queryTerminalCursor(int waitMilliseconds, int& row, int& column) {
    const int descriptor = keyboardDescriptor();
    if (descriptor < 0) {
        return false;
    }
    writeOutput("\033[6n", 4);
    flushOutput();
    const long long deadline = nowMilliseconds() + waitMilliseconds;
    for (;;) {
        const CursorReport report = findCursorReport(undecoded.data(), undecoded.size());
        if (report.found) {
            undecoded.erase(report.start, report.length);
            row = report.row;
            column = report.column;
            return true;
        }
        const long long left = deadline - nowMilliseconds();
        if (left <= 0 || gone) {
            return false;
        }
        readAvailable(descriptor, static_cast<int>(left));
    }
}

}  // namespace posix
