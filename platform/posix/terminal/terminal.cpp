#include "platform/posix/terminal/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "driver/run_check.h"
#include "platform/host/retrying_io.h"
#include "platform/posix/host.h"
#include "platform/posix/journal_lines.h"

namespace posix {

namespace {

struct TerminalState {
    bool inputTerminal = false;
    bool outputTerminal = false;
    bool inputSaved = false;
    bool outputSaved = false;
    termios inputModes{};
    termios outputModes{};
    bool autowrapOff = false;
    bool cursorHidden = false;
    bool takenOver = false;
    // Stopped with the modes as found; the run's own are kept to be put back.
    bool suspended = false;
    termios runInputModes{};
    termios runOutputModes{};
};

TerminalState terminal;
std::string pending;
// Standard output is the journal's stream: lines are held until they end and then carry their
// priority.
bool journalOutput = false;
int outputPriority = kJournalInfo;
JournalLines journalLines;

constexpr size_t kFlushThreshold = 4096;
constexpr int kOutputWaitMilliseconds = 1000;

void setModes(int descriptor, const termios& modes) {
    host::retryOnSignal([&] { return tcsetattr(descriptor, TCSANOW, &modes); });
}

// The run's modes as the terminal holds them after a change of the run's own; when both
// streams are one terminal, each copy is the whole of them.
void recordRunModes() {
    if (terminal.inputSaved) {
        tcgetattr(STDIN_FILENO, &terminal.runInputModes);
    }
    if (terminal.outputSaved) {
        tcgetattr(STDOUT_FILENO, &terminal.runOutputModes);
    }
}

// The modes of both streams as the run found them.
void putFoundModesBack() {
    if (terminal.outputSaved) {
        setModes(STDOUT_FILENO, terminal.outputModes);
    }
    if (terminal.inputSaved) {
        setModes(STDIN_FILENO, terminal.inputModes);
    }
}

// The screen is drawn only for a person at the terminal who did not ask for the quiet run. A
// quiet run, and a run whose input is no terminal, so that nobody can answer it, write plain
// lines even to a terminal: a boot console (an init script's standard output), a terminal
// nobody types at, or a log that keeps its bytes, then gets no control sequences.
bool screenWanted(bool inputTerminal) {
    const std::string& tail = hostSettings().commandTail;
    return inputTerminal &&
           !isQuietCommandLine(TextView{tail.data(), static_cast<int16_t>(tail.size())});
}

}  // namespace

bool inputIsTerminal() {
    return terminal.inputTerminal;
}
bool outputIsTerminal() {
    return terminal.outputTerminal;
}

int keyboardDescriptor() {
    return terminal.inputTerminal ? STDIN_FILENO : -1;
}

void takeOverTerminal() {
    terminal.inputTerminal = isatty(STDIN_FILENO) == 1;
    terminal.outputTerminal = isatty(STDOUT_FILENO) == 1 && screenWanted(terminal.inputTerminal);
    // Both are saved before either is changed: when they are one terminal, each saved copy is
    // the state as found.
    if (terminal.inputTerminal && tcgetattr(STDIN_FILENO, &terminal.inputModes) == 0) {
        terminal.inputSaved = true;
    }
    if (terminal.outputTerminal && tcgetattr(STDOUT_FILENO, &terminal.outputModes) == 0) {
        terminal.outputSaved = true;
    }
    if (terminal.inputSaved) {
        termios modes = terminal.inputModes;
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
        modes.c_cc[VMIN] = 0;
        modes.c_cc[VTIME] = 0;
        setModes(STDIN_FILENO, modes);
    }
    if (terminal.outputSaved) {
        termios modes{};
        if (tcgetattr(STDOUT_FILENO, &modes) == 0) {
            modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            setModes(STDOUT_FILENO, modes);
        }
    }
    recordRunModes();
    terminal.takenOver = true;
    if (terminal.outputTerminal) {
        setAutowrap(false);
    }
}

void restoreTerminal() {
    if (!terminal.takenOver) {
        flushOutput();
        return;
    }
    if (terminal.outputTerminal) {
        // Attributes back to normal, the whole screen scrolling (the cursor kept where it is),
        // wrapping on, the cursor shown.
        writeOutput(std::string("\033[0m\0337\033[r\0338"));
        setAutowrap(true);
        setCursorVisible(true);
    }
    flushOutput();
    putFoundModesBack();
    terminal.takenOver = false;
}

void suspendTerminal() {
    if (!terminal.takenOver || terminal.suspended) {
        flushOutput();
        return;
    }
    if (terminal.outputTerminal) {
        writeOutput(std::string("\033[?7h\033[?25h"));
    }
    flushOutput();
    putFoundModesBack();
    terminal.suspended = true;
}

void resumeTerminal() {
    if (!terminal.takenOver) {
        return;
    }
    // Whether the process stopped itself or was stopped and continued from outside, and
    // whatever a shell did to the modes meanwhile, the run's are put back as they were.
    if (terminal.outputSaved) {
        setModes(STDOUT_FILENO, terminal.runOutputModes);
    }
    if (terminal.inputSaved) {
        setModes(STDIN_FILENO, terminal.runInputModes);
    }
    terminal.suspended = false;
    if (terminal.outputTerminal) {
        writeOutput(std::string(terminal.autowrapOff ? "\033[?7l" : "\033[?7h") +
                    (terminal.cursorHidden ? "\033[?25l" : "\033[?25h"));
        flushOutput();
    }
}

bool signalKeysEnabled() {
    termios modes{};
    if (!terminal.inputTerminal || tcgetattr(STDIN_FILENO, &modes) != 0) {
        return true;
    }
    return (modes.c_lflag & ISIG) != 0;
}

void setSignalKeys(bool enabled) {
    termios modes{};
    if (!terminal.inputTerminal || tcgetattr(STDIN_FILENO, &modes) != 0) {
        return;
    }
    if (enabled) {
        modes.c_lflag |= ISIG;
    } else {
        modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
    setModes(STDIN_FILENO, modes);
    if (terminal.takenOver) {
        recordRunModes();
    }
}

void useJournalPriorities(bool enabled) {
    journalOutput = enabled;
}

bool journalPriorities() {
    return journalOutput;
}

void raiseLinePriority(int priority) {
    if (priority < outputPriority) {
        outputPriority = priority;
    }
}

int linePriority() {
    return outputPriority;
}

void endOutputLine() {
    if (journalOutput) {
        pending += journalLines.rest(outputPriority);
    }
}

void writeOutput(const char* bytes, size_t count) {
    if (journalOutput) {
        pending += journalLines.take(std::string(bytes, count), outputPriority);
    } else {
        pending.append(bytes, count);
    }
    if (pending.size() >= kFlushThreshold) {
        flushOutput();
    }
}

void writeOutput(const std::string& bytes) {
    writeOutput(bytes.data(), bytes.size());
}

void flushOutput() {
    size_t done = 0;
    while (done < pending.size()) {
        const host::WriteAllResult result =
            host::writeAll(STDOUT_FILENO, pending.data() + done, pending.size() - done);
        done += result.written;
        if (result.error != EAGAIN) {
            // A failed write to standard output is not reported; what could not go is dropped.
            break;
        }
        // An output that another program left non-blocking: wait until it takes more.
        pollfd ready{STDOUT_FILENO, POLLOUT, 0};
        if (poll(&ready, 1, kOutputWaitMilliseconds) <= 0) {
            break;
        }
    }
    pending.clear();
}

void setAutowrap(bool enabled) {
    if (!terminal.outputTerminal || terminal.autowrapOff == !enabled) {
        return;
    }
    writeOutput(enabled ? "\033[?7h" : "\033[?7l", 5);
    terminal.autowrapOff = !enabled;
}

void setCursorVisible(bool visible) {
    if (!terminal.outputTerminal) {
        return;
    }
    writeOutput(visible ? "\033[?25h" : "\033[?25l", 6);
    terminal.cursorHidden = !visible;
}

}  // namespace posix
