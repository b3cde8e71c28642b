#include "console/console.h"
#include "console/frame.h"
#include "platform/keyboard.h"
#include "platform/streams.h"

namespace {

// The enhanced keyboard gives its grey cursor and editing keys one of these character codes.
constexpr uint8_t kGreyKeyCode = 0xE0;
constexpr uint8_t kAlternateGreyKeyCode = 0xF0;

PolledKey oneCharacter(uint8_t code) {
    return PolledKey{{static_cast<char>(code), 0}, 1};
}

PolledKey extendedKey(uint8_t scanCode) {
    return PolledKey{{0, static_cast<char>(scanCode)}, 2};
}

bool isExtended(KeyEvent event) {
    if (event.character == 0) {
        return true;
    }
    const bool greyCode =
        event.character == kGreyKeyCode || event.character == kAlternateGreyKeyCode;
    // The same codes typed as characters (with Alt and the keypad) come with scan code 0.
    return consoleState().enhancedKeyboard && greyCode && event.scanCode != 0;
}

}  // namespace

[[gnu::noinline]] PolledKey pollKey() {
    if (consoleState().inputRedirected) {
        const int16_t byte = readStdinByte();
        if (byte < 0) {
            // The end of redirected input ends the run as a normal end does.
            endProgram();
        }
        return oneCharacter(static_cast<uint8_t>(byte));
    }
    if (!keyWaiting()) {
        return PolledKey{{0, 0}, 0};
    }
    const KeyEvent event = readKeyEvent();
    if (isExtended(event)) {
        return extendedKey(event.scanCode);
    }
    return oneCharacter(event.character);
}
