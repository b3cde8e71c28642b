#pragma once
#include <stdint.h>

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
