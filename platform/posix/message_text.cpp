/*
 * Rewrites a string byte by byte into printable ASCII and keeps nothing between calls, so each
 * byte of a multi-byte character gets an escape of its own.
 */
#include "platform/posix/message_text.h"

#include <cstdint>

namespace posix {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string escapedForMessage(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char character : text) {
        // A plain char may be signed, and a negative value shifted by 4 would index outside
        // kHexDigits; as uint8_t, 0xC3 gives digits 12 and 3, shown as \xC3.
        const auto byte = static_cast<uint8_t>(character);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += character;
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
                shown += "\\x";
                shown += kHexDigits[byte >> 4];
                shown += kHexDigits[byte & 0x0F];
                break;
        }
    }
    return shown;
}

}  // namespace posix
