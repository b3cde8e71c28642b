#pragma once
// The bytes a terminal sends for a keystroke, as the keystroke a PC keyboard service gives:
// character code and scan code, extended keys with character 0 (function keys, Alt
// combinations) or E0h (the grey cursor and editing keys of the enhanced keyboard).
#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

namespace posix {

enum class DecodeStatus : uint8_t {
    key,         // `event` holds the keystroke
    ignored,     // a whole sequence that stands for no key of a PC keyboard; it is dropped
    incomplete,  // the bytes may begin a longer sequence: wait for the rest
};

struct DecodeResult {
    DecodeStatus status;
    KeyEvent event;
    size_t consumed;
};

// Decodes the first keystroke of `bytes` (at least one byte). With `settled` true no more bytes
// are on their way, so what has begun is decoded as it stands: a lone ESC is the ESC key, and
// the start of a longer sequence is dropped rather than taken for ESC.
DecodeResult decodeKey(const uint8_t* bytes, size_t length, bool settled);

// Where a terminal's answer to the cursor position query, ESC [ row ; column R, stands among
// other bytes: found, its first byte and its length, and the two values.
struct CursorReport {
    bool found;
    size_t start;
    size_t length;
    int row;
    int column;
};

// The first whole cursor position report in `bytes`; bytes around it (keys typed meanwhile)
// are not looked at.
CursorReport findCursorReport(const char* bytes, size_t length);

// The scan code of the key that gives this printable character on a US keyboard.
uint8_t scanCodeOfCharacter(uint8_t character);

// The keystrokes that the keyboard hook acts on.
constexpr KeyEvent kBreakKey{0x1C, 0x2B};  // Ctrl+backslash
constexpr KeyEvent kPauseKey{0x13, 0x1F};  // Ctrl+S
constexpr KeyEvent kInsertKey{0xE0, 0x52};

}  // namespace posix
