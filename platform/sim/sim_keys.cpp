/*
 * Turns key tokens into key events for the simulated keyboard. parseKeyList cuts its text at
 * commas and hands each piece to keyFromToken, which tries a single printable character first,
 * then the two hook keys, then the name table. A single character gets its scan code from its
 * place in the keyboard's rows, while a named key finds both its bytes in the table.
 */
#include "platform/sim/sim_keys.h"

#include <cctype>
#include <cstring>

namespace sim {

namespace {

struct NamedKey {
    const char* name;
    uint8_t character;
    uint8_t scanCode;
};

// The grey cursor and editing keys of the enhanced keyboard come with character code E0h.
constexpr NamedKey kNamedKeys[] = {
    {"ESC", 0x1B, 0x01},       {"ENTER", 0x0D, 0x1C}, {"SPACE", 0x20, 0x39}, {"TAB", 0x09, 0x0F},
    {"BACKSPACE", 0x08, 0x0E}, {"F1", 0, 0x3B},       {"F2", 0, 0x3C},       {"F3", 0, 0x3D},
    {"F4", 0, 0x3E},           {"F5", 0, 0x3F},       {"F6", 0, 0x40},       {"F7", 0, 0x41},
    {"F8", 0, 0x42},           {"F9", 0, 0x43},       {"F10", 0, 0x44},      {"F11", 0, 0x85},
    {"F12", 0, 0x86},          {"UP", 0xE0, 0x48},    {"DOWN", 0xE0, 0x50},  {"LEFT", 0xE0, 0x4B},
    {"RIGHT", 0xE0, 0x4D},     {"HOME", 0xE0, 0x47},  {"END", 0xE0, 0x4F},   {"PGUP", 0xE0, 0x49},
    {"PGDN", 0xE0, 0x51},      {"INS", 0xE0, 0x52},   {"DEL", 0xE0, 0x53},   {"CTRL-C", 0x03, 0x2E},
    {"COMMA", ',', 0x33},
};

// Scan codes of the printable characters on a US keyboard; shifted characters share the
// scan code of their key.
uint8_t scanCodeOf(char character) {
    static const char* const kRows[] = {
        "1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+",
    };
    // The top row's keys are numbered without gaps from 02h, so the index gives the code: '#' is
    // found at index 2 and yields 04h.
    for (int i = 0; i < 12; ++i) {
        if (std::strchr(kRows[i], character) != nullptr) {
            return static_cast<uint8_t>(0x02 + i);
        }
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    const char* const kLetterRows[] = {"qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    const char* const kShiftedRows[] = {"QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
    const uint8_t kRowStarts[] = {0x10, 0x1E, 0x2C};
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; kLetterRows[row][i] != '\0'; ++i) {
            // Only the unshifted rows are compared in lower case, the shifted ones as given: 'S'
            // becomes 's', index 1 of the second row, and yields 1Fh.
            if (kLetterRows[row][i] == lower || kShiftedRows[row][i] == character) {
                return static_cast<uint8_t>(kRowStarts[row] + i);
            }
        }
    }
    if (character == '\\' || character == '|') {
        return 0x2B;
    }
    return 0x39;  // the blank
}

std::string upper(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

}  // namespace

std::optional<SimKey> keyFromToken(const std::string& token) {
    SimKey key;
    key.name = token;
    if (token.size() == 1) {
        const auto c = static_cast<unsigned char>(token[0]);
        // The scan code search relies on this range, as strchr would also match a NUL, at the end
        // of the first row string.
        if (c < 0x20 || c > 0x7E) {
            return std::nullopt;
        }
        key.event = KeyEvent{c, scanCodeOf(token[0])};
        return key;
    }
    // Names match in either case, while key.name keeps the spelling given.
    const std::string name = upper(token);
    if (name == "CTRL-BREAK") {
        key.kind = SimKey::Kind::ctrlBreak;
        return key;
    }
    if (name == "CTRL-NUMLOCK") {
        key.kind = SimKey::Kind::ctrlNumLock;
        return key;
    }
    for (const NamedKey& named : kNamedKeys) {
        if (name == named.name) {
            key.event = KeyEvent{named.character, named.scanCode};
            return key;
        }
    }
    return std::nullopt;
}

KeyListResult parseKeyList(const std::string& text) {
    KeyListResult result;
    std::size_t start = 0;
    // The bound includes text.size() so that a trailing comma yields a last empty token and thus
    // an error; an empty text fails the same way.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string token =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::optional<SimKey> key = keyFromToken(token);
        if (!key) {
            // The keys parsed before the bad token stay in the result, so callers must go by error
            // and not by an empty key list.
            result.error = token.empty() ? "an empty key token" : "unknown key '" + token + "'";
            return result;
        }
        result.keys.push_back(*key);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return result;
}

}  // namespace sim
