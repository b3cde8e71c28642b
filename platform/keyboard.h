#pragma once
#include <stdint.h>

// Ending the run: on a PC these calls always return (readKeyEvent once a key comes). On Linux,
// a poll or a wait after the terminal has hung up with no key left ends the run normally
// through the core's endProgram, as the end of redirected input does; a second stop signal
// while a break waits for the program's check ends the process by that signal. The simulator
// stops a program that waits past its poll limit by throwing a type that only its runner
// catches.

// One keystroke as the keyboard service delivers it.
struct KeyEvent {
    uint8_t character;
    uint8_t scanCode;
};

// Whether the keyboard service reports an enhanced keyboard, whose grey keys come with the
// character code E0h.
bool isEnhancedKeyboard();
// Whether a keystroke is waiting, without taking it.
bool keyWaiting();
// Takes the next keystroke out of the buffer, waiting for one if none is there.
KeyEvent readKeyEvent();
