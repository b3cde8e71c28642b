/*
 * Filters keystrokes through flags that the caller keeps in a KeyHook; a false result means the
 * keystroke was used up here, and a hook not installed lets everything pass.
 */
#include "platform/posix/terminal/key_hook.h"

#include "platform/posix/terminal/key_decoder.h"

namespace posix {

namespace {

bool isKey(KeyEvent event, KeyEvent key) {
    return event.character == key.character && event.scanCode == key.scanCode;
}

}  // namespace

void hookBreak(KeyHook& hook) {
    if (hook.pauseOn) {
        hook.pauseOn = false;
    } else {
        hook.breakRequested = true;
    }
}

bool hookKeystroke(KeyHook& hook, KeyEvent event) {
    if (!hook.installed) {
        return true;
    }
    if (isKey(event, kBreakKey)) {
        hookBreak(hook);
        return false;
    }
    // Tested before the pause's end, so a second pause key keeps the pause on.
    if (isKey(event, kPauseKey)) {
        hook.pauseOn = true;
        return false;
    }
    if (hook.pauseOn && !isKey(event, kInsertKey)) {
        hook.pauseOn = false;
        return false;
    }
    return true;
}

}  // namespace posix
