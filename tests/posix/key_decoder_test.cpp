/*
 * Feeds the decoder byte strings as a terminal sends them and checks the keystroke, the status and
 * the number of bytes used up. Decoding works on the front of the buffer, so a result covers one
 * key or one sequence and leaves what follows for the next call. The settled flag tells the
 * decoder that no more bytes are coming, which matters for input that could still grow. The last
 * test covers a separate search that finds a cursor position report anywhere among typed bytes.
 */
#include "platform/posix/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The expected pair is that of a PC BIOS: a plain key has its character and scan code, a cursor
// key has 0xE0 as its character, and a function key or Alt combination has 0.
struct KeyCase {
    const char* bytes;
    uint8_t character;
    uint8_t scanCode;
};

// Unless a test says otherwise the bytes are not settled, so a key must be recognised from its own
// bytes without waiting.
posix::DecodeResult decode(const std::string& bytes, bool settled = false) {
    return posix::decodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), settled);
}

// Spells out the escape byte, so that a failure message shows the sequence instead of having the
// terminal act on it.
std::string shown(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        text += c == '\033' ? std::string("ESC") : std::string(1, c);
    }
    return text;
}

TEST(KeyDecoder, GivesTheKeystrokesOfAPcKeyboard) {
    // Terminals differ in what they send, so several spellings lead to one key: ESC OP, ESC [11~
    // and ESC [[A are all F1 with scan code 0x3B. In the last entry the octal escape ends after
    // three digits, so the string is ESC followed by the character 1.
    const KeyCase cases[] = {
        {"a", 'a', 0x1E},        {"Q", 'Q', 0x10},
        {"1", '1', 0x02},        {" ", ' ', 0x39},
        {",", ',', 0x33},        {"\r", 0x0D, 0x1C},
        {"\t", 0x09, 0x0F},      {"\x7f", 0x08, 0x0E},
        {"\x03", 0x03, 0x2E},  // Ctrl+C is the character 3, not a signal
        {"\x13", 0x13, 0x1F},  // Ctrl+S
        {"\x1c", 0x1C, 0x2B},  // Ctrl+backslash
        {"\033[A", 0xE0, 0x48},  {"\033[B", 0xE0, 0x50},
        {"\033[C", 0xE0, 0x4D},  {"\033[D", 0xE0, 0x4B},
        {"\033OA", 0xE0, 0x48},  {"\033[1;5A", 0xE0, 0x48},  // Ctrl+Up is still Up
        {"\033[H", 0xE0, 0x47},  {"\033[4~", 0xE0, 0x4F},
        {"\033[2~", 0xE0, 0x52}, {"\033[3~", 0xE0, 0x53},
        {"\033[5~", 0xE0, 0x49}, {"\033[6~", 0xE0, 0x51},
        {"\033OP", 0, 0x3B},     {"\033OR", 0, 0x3D},
        {"\033[11~", 0, 0x3B},   {"\033[21~", 0, 0x44},
        {"\033[24~", 0, 0x86},   {"\033[[A", 0, 0x3B},  // the Linux console's F1
        {"\033[Z", 0, 0x0F},                            // Shift+Tab
        {"\033x", 0, 0x2D},                             // Alt+X
        {"\0331", 0, 0x78},                             // Alt+1
    };
    for (const KeyCase& c : cases) {
        const std::string bytes = c.bytes;
        const posix::DecodeResult result = decode(bytes);
        ASSERT_EQ(result.status, posix::DecodeStatus::key) << shown(bytes);
        EXPECT_EQ(result.event.character, c.character) << shown(bytes);
        EXPECT_EQ(result.event.scanCode, c.scanCode) << shown(bytes);
        // A key must use up its whole sequence; if ESC [1;5A stopped early, the remaining bytes
        // would be read as typed characters.
        EXPECT_EQ(result.consumed, bytes.size()) << shown(bytes);
    }
}

TEST(KeyDecoder, TakesALoneEscapeForTheEscapeKeyOnlyOnceItHasSettled) {
    // One escape byte may be the ESC key or the start of an arrow key, so the decoder has to wait
    // until the caller says it has settled.
    EXPECT_EQ(decode("\033").status, posix::DecodeStatus::incomplete);
    const posix::DecodeResult settled = decode("\033", true);
    ASSERT_EQ(settled.status, posix::DecodeStatus::key);
    EXPECT_EQ(settled.event.character, 0x1B);
    EXPECT_EQ(settled.event.scanCode, 0x01);
}

TEST(KeyDecoder, NeverTakesAnArrowKeyForEscape) {
    // However the sequence arrives, its first byte is not the ESC key.
    for (const char* start : {"\033[", "\033[1", "\033[1;", "\033[1;5", "\033O"}) {
        EXPECT_EQ(decode(start).status, posix::DecodeStatus::incomplete) << shown(start);
        const posix::DecodeResult settled = decode(start, true);
        // What a settled fragment turns into is left open; the test rules out only the ESC key.
        EXPECT_FALSE(settled.status == posix::DecodeStatus::key && settled.event.character == 0x1B)
            << shown(start);
    }
    // The whole sequence followed by more keys decodes as one key and leaves the rest.
    const posix::DecodeResult up = decode("\033[A\033");
    EXPECT_EQ(up.event.scanCode, 0x48);
    // Three of the four bytes belong to the Up key, and the last escape byte stays for the next
    // call.
    EXPECT_EQ(up.consumed, 3u);
}

TEST(KeyDecoder, DropsSequencesThatAreNoKey) {
    // A cursor position report, a bracketed paste mark, a focus report.
    for (const char* sequence : {"\033[24;1R", "\033[200~", "\033[I", "\033[99~"}) {
        // The number alone does not make a key: ESC [24~ is F12, but ESC [24;1R is a report. An
        // ignored sequence still has to be consumed in full, or its tail would appear as typing.
        const posix::DecodeResult result = decode(sequence);
        EXPECT_EQ(result.status, posix::DecodeStatus::ignored) << shown(sequence);
        EXPECT_EQ(result.consumed, std::string(sequence).size()) << shown(sequence);
    }
}

TEST(KeyDecoder, LetsAStrayByteEndAnUnfinishedSequence) {
    const posix::DecodeResult result = decode("\033[1\ra");
    EXPECT_EQ(result.status, posix::DecodeStatus::ignored);
    // Only ESC, [ and 1 are dropped. The carriage return cannot continue the sequence, so it stays
    // in the buffer as the Enter key, with the a after it.
    EXPECT_EQ(result.consumed, 3u);
    // Two ESC keys in a row stay two keys.
    const posix::DecodeResult first = decode("\033\033");
    // A second escape byte settles the first one, so the key comes out although the settled flag
    // is false.
    EXPECT_EQ(first.event.character, 0x1B);
    EXPECT_EQ(first.consumed, 1u);
}

TEST(CursorReport, IsFoundAmongTypedKeys) {
    struct Row {
        const char* bytes;
        bool found;
        size_t start;
        size_t length;
        int row;
        int column;
    };
    // Start and length mark the bytes of the report itself: in the second row two letters come
    // first, so it starts at 2, and ESC [3;7R is 6 bytes long.
    const Row rows[] = {
        {"\033[24;80R", true, 0, 8, 24, 80},
        {"ab\033[3;7Rcd", true, 2, 6, 3, 7},
        {"\033[A\033[1;1R", true, 3, 6, 1, 1},  // a key sequence before it stays
        {"\033\033[12;40R", true, 1, 8, 12, 40},
        {"\033[24;80", false, 0, 0, 0, 0},  // not whole yet
        {"\033[;80R", false, 0, 0, 0, 0},   // no row digits
        {"\033[24;R", false, 0, 0, 0, 0},   // no column digits
        {"\033[24R", false, 0, 0, 0, 0},    // one value only
        {"\033[2;3;4R", false, 0, 0, 0, 0},
        {"\033[1;5A", false, 0, 0, 0, 0},       // Ctrl+Up, not a report
        {"\033[999999;1R", false, 0, 0, 0, 0},  // beyond any screen
        {"", false, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const std::string bytes = row.bytes;
        const posix::CursorReport report = posix::findCursorReport(bytes.data(), bytes.size());
        EXPECT_EQ(report.found, row.found) << shown(bytes);
        // Without a report only the found flag is checked, so the zeros in those rows are fillers.
        if (row.found) {
            EXPECT_EQ(report.start, row.start) << shown(bytes);
            EXPECT_EQ(report.length, row.length) << shown(bytes);
            EXPECT_EQ(report.row, row.row) << shown(bytes);
            EXPECT_EQ(report.column, row.column) << shown(bytes);
        }
    }
}

}  // namespace
