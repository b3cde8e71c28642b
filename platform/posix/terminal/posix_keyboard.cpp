// The keyboard service over the terminal's keys. Grey cursor and editing keys come as the
// enhanced keyboard gives them, with the character code E0h.
#include "console/frame.h"
#include "platform/keyboard.h"
#include "platform/posix/terminal/keyboard_input.h"
#include "platform/posix/terminal/terminal.h"

namespace {

// A program that polls again and again waits for a key; past the first empty poll each poll
// waits a little for one, so that the wait does not spin.
constexpr int kIdlePollMilliseconds = 10;

int emptyPolls = 0;

// A terminal that hung up sends no more keys: the wait for one ends the run as the end of
// redirected input does.
void endIfKeyboardGone() {
    if (posix::keyboardGone() && !posix::keyInBuffer()) {
        endProgram();
    }
}

}  // namespace

bool isEnhancedKeyboard() {
    return true;
}

bool keyWaiting() {
    posix::flushOutput();
    posix::pumpKeyboard(emptyPolls > 0 ? kIdlePollMilliseconds : 0);
    if (posix::keyInBuffer()) {
        emptyPolls = 0;
        return true;
    }
    endIfKeyboardGone();
    ++emptyPolls;
    return false;
}

KeyEvent readKeyEvent() {
    posix::flushOutput();
    while (!posix::keyInBuffer()) {
        endIfKeyboardGone();
        posix::pumpKeyboard(kIdlePollMilliseconds);
    }
    emptyPolls = 0;
    return posix::takeKeyFromBuffer();
}
