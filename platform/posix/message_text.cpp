/*
 * Makes text printable in one pass from left to right. Printable ASCII is copied directly, and
 * bytes from 0x80 up are copied only as whole characters that printableCharacterLength accepts.
 * Whatever remains is escaped one byte at a time.
 */
#include "platform/posix/message_text.h"

#include <cstdint>

namespace posix {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexEscape(std::string& text, uint8_t byte) {
    text += "\\x";
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
}

// The length of the valid UTF-8 character at `at` that is not a control character, 0 when
// the bytes there are not one.
size_t printableCharacterLength(const std::string& text, size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t length = 0;
    uint32_t code = 0;
    // C0 and C1 could only begin overlong forms, and F5 and above would exceed U+10FFFF, so no
    // branch takes them.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A character cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xE9.
        code = (code << 6) | (next & 0x3Fu);
    }
    // The lead byte alone doesn't rule out overlong forms: E0 81 81 decodes to 0x41, below the
    // 0x800 minimum for three bytes.
    const uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The second set of control characters (U+0080 to U+009F) starts sequences on terminals too.
    const bool control = code <= 0x9F;
    if (code < shortest || code > 0x10FFFF || surrogate || control) {
        return 0;
    }
    return length;
}

}  // namespace

std::string escapedForMessage(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += static_cast<char>(byte);
            ++at;
            continue;
        }
        const size_t length = byte >= 0x80 ? printableCharacterLength(text, at) : 0;
        if (length > 0) {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        switch (byte) {
            case 0x1B:
                shown += "\\e";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            default:
                appendHexEscape(shown, byte);
                break;
        }
        // Only one byte is passed even when a longer sequence failed, so a valid character after
        // it survives: E2 41 becomes "\xE2A".
        ++at;
    }
    return shown;
}

}  // namespace posix
