// The keyboard hook and the break checking over the terminal: Ctrl+backslash and the stop
// signals are Ctrl+Break, Ctrl+S pauses, and the terminal's own Ctrl+C signal is switched off
// for the run so that Ctrl+C reaches the program as the character 3.
#include "platform/break_control.h"
#include "platform/posix/terminal/keyboard_input.h"
#include "platform/posix/terminal/terminal.h"

namespace {

constexpr int kPausePollMilliseconds = 50;

}  // namespace

void installKeyboardHook() {
    posix::keyHook().installed = true;
}

void removeKeyboardHook() {
    posix::keyHook().installed = false;
}

// Keys typed since the last check pass the hook now, so that a break or a pause typed while
// the program worked takes effect at this check.
void noteBreakCheck() {
    posix::pumpKeyboard(0);
}

bool takeBreakRequest() {
    posix::KeyHook& hook = posix::keyHook();
    const bool requested = hook.breakRequested;
    hook.breakRequested = false;
    return requested;
}

bool pauseRequested() {
    posix::KeyHook& hook = posix::keyHook();
    if (!hook.pauseOn) {
        return false;
    }
    posix::flushOutput();
    posix::pumpKeyboard(kPausePollMilliseconds);
    if (posix::keyboardGone()) {
        // No key can end the pause any more.
        hook.pauseOn = false;
    }
    return hook.pauseOn;
}

bool systemBreakChecking() {
    return posix::signalKeysEnabled();
}

void setSystemBreakChecking(bool enabled) {
    posix::setSignalKeys(enabled);
}
