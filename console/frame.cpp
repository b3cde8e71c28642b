/*
 * Carries a run from its start to a shared shutdown, with one static record of the trap, the last
 * error and the settings to put back. A raised error goes to the armed handler the first time and
 * otherwise to fatalError, which reports it and enters endRun; normal ends and breaks enter endRun
 * too. startRun must come first, because it stores the hook and the break setting that endRun
 * uses.
 */
#include "console/frame.h"

#include "console/console.h"
#include "platform/break_control.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/program_texts.h"

namespace {

// The one error trap of the run.
struct ErrorTrap {
    TrapHandler handler;
    // Set when the handler is entered and cleared only by startRun, so a later error is fatal.
    bool handling;
};

struct FrameState {
    EndOfRunHook endOfRun;
    ErrorTrap trap;
    // 0 for none; any other value, kBreakMarker included, makes endRun offer the key prompt.
    ErrorNumber lastError;
    ErrorLocation lastLocation;  // of the most recent error
    bool keyboardHookInstalled;
    bool savedSystemBreakChecking;
    bool ending;  // the end of the run has begun
};

FrameState frame;

void writeHexGroup(char* out, uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Fills from the right, lowest digit first; leading zeros stay, so 59 gives "003B".
    for (int i = 3; i >= 0; --i) {
        out[i] = kDigits[value & 0x0F];
        value = static_cast<uint16_t>(value >> 4);
    }
}

TextView textOf(const char* text) {
    int16_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return TextView{text, length};
}

void dropTypedKeys() {
    while (keyWaiting()) {
        readKeyEvent();
    }
}

// The end of every run, normal or fatal.
[[noreturn]] void endRun(uint8_t status) {
    frame.trap.handler = nullptr;
    // The flag is set before the call: a failing hook comes back here through fatalError and then
    // goes on to the restoring steps.
    if (!frame.ending) {
        frame.ending = true;
        // A failure here is raised and reported like any other; the hook is not run again.
        frame.endOfRun();
    }
    if (frame.lastError != 0) {
        const ConsoleState& console = consoleState();
        if (!console.outputRedirected && !console.inputRedirected) {
            writeReportText(literalText("\r\nHit any key to return to system"));
            shortPause();
            waitAnyKey();
            writeReportText(literalText("\r\n"));
        }
    }
    restoreConsole();
    // A run that ends before its first checkBreak has no hook to remove.
    if (frame.keyboardHookInstalled) {
        removeKeyboardHook();
        frame.keyboardHookInstalled = false;
    }
    setSystemBreakChecking(frame.savedSystemBreakChecking);
    restoreFaultTraps();
    exitProcess(status);
}

}  // namespace

void startRun(EndOfRunHook endOfRun) {
    frame = FrameState{};
    frame.endOfRun = endOfRun;
    const uint16_t version = operatingSystemVersion();
    const uint8_t major = static_cast<uint8_t>(version >> 8);
    const uint8_t minor = static_cast<uint8_t>(version & 0xFF);
    // Both version exits bypass endRun, since there is nothing to restore yet.
    if (major < 2) {
        exitProcess(0);
    }
    if (major == 2 && minor < 10) {
        writeReportText(literalText("\r\nrun-time error R6004\r\n- DOS 2.10 or later required"));
        exitProcess(255);
    }
    installFaultTraps();
    frame.savedSystemBreakChecking = systemBreakChecking();
    setSystemBreakChecking(false);
    initConsole();
}

[[noreturn]] void raiseError(ErrorNumber number) {
    raiseErrorAt(number, YEARKEEP_CALLER_LOCATION());
}

[[noreturn]] void raiseErrorAt(ErrorNumber number, ErrorLocation location) {
    frame.lastError = number;
    frame.lastLocation = location;
    // A number outside 0 to 255 bypasses the trap. Setting handling before the call keeps an error
    // inside the handler from entering it again.
    if (number >= 0 && number <= 255 && frame.trap.handler != nullptr && !frame.trap.handling) {
        frame.trap.handling = true;
        frame.trap.handler();
    }
    fatalError(number, location);
}

// Leaves handling alone, so arming again from within a handler does not catch a second error.
void armErrorTrap(TrapHandler handler) {
    frame.trap.handler = handler;
    frame.lastError = 0;
}

void disarmErrorTrap() {
    // Both values are read before the clearing below, because the pending error may have to be
    // raised again.
    const ErrorNumber pending = frame.lastError;
    const bool wasHandling = frame.trap.handling;
    frame.trap.handler = nullptr;
    frame.lastError = 0;
    if (wasHandling) {
        // The trap no longer has a handler, so the error it was handling is now fatal.
        raiseErrorAt(pending, frame.lastLocation);
    }
}

ErrorNumber lastError() {
    return frame.lastError;
}

[[noreturn]] void fatalError(ErrorNumber number, ErrorLocation location) {
    frame.lastError = number;
    writeReportText(kReportLead);
    writeReportText(textOf(errorMessage(number)));
    const TextView locationText = reportLocationText();
    if (locationText.length != 0) {
        // Four digits, a colon and four digits; the view carries the length, so no NUL is needed.
        char address[9];
        const ReportAddress where = reportAddressOf(location);
        writeHexGroup(address, where.segment);
        address[4] = ':';
        writeHexGroup(address + 5, where.offset);
        writeReportText(locationText);
        writeReportText(TextView{address, 9});
    }
    writeReportText(literalText("\r\n"));
    endRun(255);
}

[[noreturn]] void endProgram() {
    // With no error recorded, endRun skips the key prompt.
    frame.lastError = 0;
    endRun(0);  // which disarms the trap
}

[[noreturn]] void endRefusedRun() {
    frame.lastError = 0;
    endRun(255);
}

void checkBreak() {
    if (!frame.keyboardHookInstalled) {
        installKeyboardHook();
        frame.keyboardHookInstalled = true;
    }
    noteBreakCheck();
    while (pauseRequested()) {
    }
    if (takeBreakRequest()) {
        dropTypedKeys();
        // Not an error, but nonzero: the prompt appears although the exit status is 0.
        frame.lastError = kBreakMarker;
        writeReportText(literalText("*Break*"));
        endRun(0);
    }
}
