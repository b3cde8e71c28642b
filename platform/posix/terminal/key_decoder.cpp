#include "platform/posix/terminal/key_decoder.h"

namespace posix {

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kGrey = 0xE0;

constexpr KeyEvent kEscapeKey{kEscape, 0x01};
constexpr KeyEvent kUp{kGrey, 0x48};
constexpr KeyEvent kDown{kGrey, 0x50};
constexpr KeyEvent kRight{kGrey, 0x4D};
constexpr KeyEvent kLeft{kGrey, 0x4B};
constexpr KeyEvent kHome{kGrey, 0x47};
constexpr KeyEvent kEnd{kGrey, 0x4F};
constexpr KeyEvent kPageUp{kGrey, 0x49};
constexpr KeyEvent kPageDown{kGrey, 0x51};
constexpr KeyEvent kDelete{kGrey, 0x53};
constexpr KeyEvent kShiftTab{0, 0x0F};

// F1 to F10 have the scan codes 3Bh to 44h, F11 and F12 85h and 86h.
KeyEvent functionKey(int number) {
    if (number <= 10) {
        return KeyEvent{0, static_cast<uint8_t>(0x3A + number)};
    }
    return KeyEvent{0, static_cast<uint8_t>(0x85 + number - 11)};
}

DecodeResult keyOf(KeyEvent event, size_t consumed) {
    return DecodeResult{DecodeStatus::key, event, consumed};
}
DecodeResult ignoredOf(size_t consumed) {
    return DecodeResult{DecodeStatus::ignored, KeyEvent{0, 0}, consumed};
}
DecodeResult incomplete() {
    return DecodeResult{DecodeStatus::incomplete, KeyEvent{0, 0}, 0};
}

// One byte that stands for a keystroke on its own.
KeyEvent keyOfByte(uint8_t byte) {
    switch (byte) {
        case 0x00:
            return KeyEvent{0, 0x03};  // Ctrl+@ is an extended key
        case 0x08:
        case 0x7F:
            return KeyEvent{0x08, 0x0E};  // Backspace, whichever code the terminal sends
        case 0x09:
            return KeyEvent{0x09, 0x0F};
        case 0x0A:
            return KeyEvent{0x0A, 0x24};  // Ctrl+J
        case 0x0D:
            return KeyEvent{0x0D, 0x1C};
        case kEscape:
            return kEscapeKey;
        case 0x1C:
            return KeyEvent{0x1C, 0x2B};
        case 0x1D:
            return KeyEvent{0x1D, 0x1B};
        case 0x1E:
            return KeyEvent{0x1E, 0x07};
        case 0x1F:
            return KeyEvent{0x1F, 0x0C};
        default:
            break;
    }
    if (byte < 0x20) {
        // Ctrl with a letter gives the letter's position in the alphabet.
        return KeyEvent{byte, scanCodeOfCharacter(static_cast<uint8_t>('a' + byte - 1))};
    }
    if (byte < 0x7F) {
        return KeyEvent{byte, scanCodeOfCharacter(byte)};
    }
    // A byte of a character beyond ASCII comes as typed on the keypad with Alt: no scan code.
    return KeyEvent{byte, 0};
}

// Alt with a printable key: an extended key with that key's scan code; the digit row and its
// two neighbours have scan codes of their own with Alt.
KeyEvent altKeyOf(uint8_t character) {
    if (character >= '1' && character <= '9') {
        return KeyEvent{0, static_cast<uint8_t>(0x78 + character - '1')};
    }
    switch (character) {
        case '0':
            return KeyEvent{0, 0x81};
        case '-':
            return KeyEvent{0, 0x82};
        case '=':
            return KeyEvent{0, 0x83};
        default:
            return KeyEvent{0, scanCodeOfCharacter(character)};
    }
}

// The first number of a parameter text such as "15" or "1;5"; 0 when there is none.
int firstParameter(const uint8_t* parameters, size_t length) {
    int value = 0;
    for (size_t i = 0; i < length && parameters[i] >= '0' && parameters[i] <= '9'; ++i) {
        value = value * 10 + (parameters[i] - '0');
        if (value > 9999) {
            return 0;
        }
    }
    return value;
}

// ESC [ number ~: the editing keys and the function keys.
DecodeResult tildeKey(int number, size_t consumed) {
    switch (number) {
        case 1:
        case 7:
            return keyOf(kHome, consumed);
        case 2:
            return keyOf(kInsertKey, consumed);
        case 3:
            return keyOf(kDelete, consumed);
        case 4:
        case 8:
            return keyOf(kEnd, consumed);
        case 5:
            return keyOf(kPageUp, consumed);
        case 6:
            return keyOf(kPageDown, consumed);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return keyOf(functionKey(number - 10), consumed);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return keyOf(functionKey(number - 11), consumed);
        case 23:
        case 24:
            return keyOf(functionKey(number - 12), consumed);
        default:
            return ignoredOf(consumed);
    }
}

// The cursor keys and the keys that share their final letters with SS3 sequences; modifiers
// in the parameters (Shift, Ctrl, Alt) leave the key as it is.
DecodeResult letterKey(uint8_t final, size_t consumed) {
    switch (final) {
        case 'A':
            return keyOf(kUp, consumed);
        case 'B':
            return keyOf(kDown, consumed);
        case 'C':
            return keyOf(kRight, consumed);
        case 'D':
            return keyOf(kLeft, consumed);
        case 'H':
            return keyOf(kHome, consumed);
        case 'F':
            return keyOf(kEnd, consumed);
        case 'P':
            return keyOf(functionKey(1), consumed);
        case 'Q':
            return keyOf(functionKey(2), consumed);
        case 'S':
            return keyOf(functionKey(4), consumed);
        case 'Z':
            return keyOf(kShiftTab, consumed);
        default:
            return ignoredOf(consumed);
    }
}

// ESC [ parameters intermediates final. The final R is left out of the letter keys: it ends
// the terminal's cursor position report, which shares its form with a modified F3.
DecodeResult decodeControlSequence(const uint8_t* bytes, size_t length, bool settled) {
    size_t position = 2;
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (position < length && bytes[position] == '[') {
        if (position + 1 >= length) {
            return settled ? ignoredOf(length) : incomplete();
        }
        const uint8_t letter = bytes[position + 1];
        if (letter >= 'A' && letter <= 'E') {
            return keyOf(functionKey(letter - 'A' + 1), position + 2);
        }
        return ignoredOf(position + 2);
    }
    const size_t parametersStart = position;
    while (position < length && bytes[position] >= 0x30 && bytes[position] <= 0x3F) {
        ++position;
    }
    const size_t parametersLength = position - parametersStart;
    while (position < length && bytes[position] >= 0x20 && bytes[position] <= 0x2F) {
        ++position;
    }
    if (position >= length) {
        return settled ? ignoredOf(length) : incomplete();
    }
    const uint8_t final = bytes[position];
    const size_t consumed = position + 1;
    if (final < 0x40 || final > 0x7E) {
        // Not a sequence after all: what came before the stray byte is dropped, the byte
        // itself is decoded next.
        return ignoredOf(position);
    }
    if (final == '~') {
        return tildeKey(firstParameter(bytes + parametersStart, parametersLength), consumed);
    }
    return letterKey(final, consumed);
}

// ESC O letter: the cursor keys in the terminal's application mode and F1 to F4.
DecodeResult decodeSingleShift(const uint8_t* bytes, size_t length, bool settled) {
    if (length < 3) {
        return settled ? keyOf(altKeyOf('O'), 2) : incomplete();
    }
    if (bytes[2] == 'R') {
        return keyOf(functionKey(3), 3);
    }
    return letterKey(bytes[2], 3);
}

}  // namespace

uint8_t scanCodeOfCharacter(uint8_t character) {
    // Each row of keys in scan-code order, unshifted and shifted.
    struct KeyRow {
        const char* plain;
        const char* shifted;
        uint8_t firstScanCode;
    };
    constexpr KeyRow kRows[] = {
        {"1234567890-=", "!@#$%^&*()_+", 0x02},
        {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
        {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
    };
    if (character == ' ') {
        return 0x39;
    }
    for (const KeyRow& row : kRows) {
        for (int i = 0; row.plain[i] != '\0'; ++i) {
            if (static_cast<uint8_t>(row.plain[i]) == character ||
                static_cast<uint8_t>(row.shifted[i]) == character) {
                return static_cast<uint8_t>(row.firstScanCode + i);
            }
        }
    }
    return 0;
}

DecodeResult decodeKey(const uint8_t* bytes, size_t length, bool settled) {
    if (bytes[0] != kEscape) {
        return keyOf(keyOfByte(bytes[0]), 1);
    }
    if (length == 1) {
        return settled ? keyOf(kEscapeKey, 1) : incomplete();
    }
    const uint8_t second = bytes[1];
    if (second == '[') {
        return decodeControlSequence(bytes, length, settled);
    }
    if (second == 'O') {
        return decodeSingleShift(bytes, length, settled);
    }
    if (second >= 0x20 && second < 0x7F) {
        return keyOf(altKeyOf(second), 2);
    }
    if (second == 0x7F || second == 0x08) {
        return keyOf(KeyEvent{0, 0x0E}, 2);  // Alt+Backspace
    }
    // ESC followed by another control byte: the ESC key, and that byte on its own next.
    return keyOf(kEscapeKey, 1);
}

CursorReport findCursorReport(const char* bytes, size_t length) {
    for (size_t start = 0; start + 1 < length; ++start) {
        if (bytes[start] != '\033' || bytes[start + 1] != '[') {
            continue;
        }
        int values[2] = {0, 0};
        int which = 0;
        size_t position = start + 2;
        bool digits = false;
        for (; position < length; ++position) {
            const char c = bytes[position];
            if (c >= '0' && c <= '9' && values[which] < 10000) {
                values[which] = values[which] * 10 + (c - '0');
                digits = true;
            } else if (c == ';' && which == 0 && digits) {
                which = 1;
                digits = false;
            } else {
                break;
            }
        }
        if (position < length && bytes[position] == 'R' && which == 1 && digits) {
            return CursorReport{true, start, position + 1 - start, values[0], values[1]};
        }
    }
    return CursorReport{false, 0, 0, 0, 0};
}

}  // namespace posix
