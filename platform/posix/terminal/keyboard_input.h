#pragma once
// Keys from the terminal: the bytes it sends, decoded into keystrokes, passed through the
// keyboard hook into the keyboard buffer; and the signals that ask the program to stop, which
// the hook takes as the break key.
#include "platform/keyboard.h"
#include "platform/posix/terminal/key_hook.h"

namespace posix {

// SIGINT, SIGTERM, SIGQUIT and SIGHUP from outside become break requests; SIGTSTP stops the
// process with the terminal as found, and SIGCONT gives the run its terminal modes back.
void installStopSignals();
// How many stop signals have arrived so far.
long stopSignalCount();

// Takes in what the terminal has sent, waiting up to `waitMilliseconds` for it, and passes each
// whole keystroke through the hook. A sequence that has begun is waited for until it is whole
// or its bytes have settled, so that nothing is left half-decoded.
void pumpKeyboard(int waitMilliseconds);

bool keyInBuffer();
KeyEvent takeKeyFromBuffer();
void clearKeyBuffer();
// The terminal has hung up: no key will come any more.
bool keyboardGone();

KeyHook& keyHook();

// Asks the terminal where its cursor stands and waits up to `waitMilliseconds` for the answer;
// keys that arrive meanwhile stay for the keyboard.
bool queryTerminalCursor(int waitMilliseconds, int& row, int& column);

}  // namespace posix
