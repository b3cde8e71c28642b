#pragma once
// The keyboard hook: it sees every keystroke before the keyboard buffer does. The break key sets
// the break request and the pause key the pause; neither reaches the buffer. While the pause is
// on, the next other keystroke except Insert ends it and is consumed; the break key then only
// ends the pause.
#include "platform/keyboard.h"

namespace posix {

struct KeyHook {
    bool installed;
    bool breakRequested;
    bool pauseOn;
};

// True when the keystroke passes on to the keyboard buffer.
bool hookKeystroke(KeyHook& hook, KeyEvent event);
// A break asked for from outside the keyboard acts as the break key.
void hookBreak(KeyHook& hook);

}  // namespace posix
