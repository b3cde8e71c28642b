/*
 * Runs a table of texts through escapedForMessage: printable ASCII stays, while each other byte
 * becomes \e, \t, \n, \r or \x with two uppercase hex digits.
 */
#include "platform/posix/message_text.h"

#include <gtest/gtest.h>

namespace {

using posix::escapedForMessage;

TEST(MessageText, WritesControlBytesAsEscapes) {
    struct Case {
        std::string given;
        std::string shown;
    };
    // The length 8 (3 + 1 + 4) keeps the NUL inside the string; without it the text would end at
    // "nul".
    const Case cases[] = {
        {"/var/lib/yearkeep", "/var/lib/yearkeep"},
        {"/tmp/\x1b[31mred", "/tmp/\\e[31mred"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\x7f\x01\x1f", "\\x7F\\x01\\x1F"},
        {"C:\\YEARKEEP.DAT \"\\r\\n\"", "C:\\YEARKEEP.DAT \"\\r\\n\""},  // backslashes kept
        // Every byte outside ASCII, of valid UTF-8 (a byte order mark) or not.
        {"caf\xc3\xa9", "caf\\xC3\\xA9"},
        {"\xef\xbb\xbfYEARKEEP_VALID_YEARS", "\\xEF\\xBB\\xBFYEARKEEP_VALID_YEARS"},
        {"\xc2\x9b[2J", "\\xC2\\x9B[2J"},
        {"\x9b[2J", "\\x9B[2J"},
        {"\xc0\xaf", "\\xC0\\xAF"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"end\xe2\x82", "end\\xE2\\x82"},
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases) {
        // The failure message uses the expected text, which is printable ASCII, not the raw bytes.
        EXPECT_EQ(escapedForMessage(c.given), c.shown) << c.shown;
    }
}

}  // namespace
