/*
 * Polls for keys on the simulated machine and checks what a single poll returns, both from the
 * keyboard and from redirected input. Each test prepares waiting keys or input bytes, polls inside
 * runStep and compares the text, the status and the machine's call counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "tests/support/run_helpers.h"

namespace {

sim::SimKey typed(uint8_t character, uint8_t scanCode) {
    sim::SimKey key;
    key.event = KeyEvent{character, scanCode};
    return key;
}

// Uses the stored length because the text may begin with a zero byte, which would end a C string
// at once.
std::string textOf(const PolledKey& key) {
    return std::string(key.text, static_cast<std::size_t>(key.length));
}

TEST(PollKey, ReturnsAtOnceWhenNoKeyIsWaiting) {
    // Filled beforehand, so the length of 0 must come from the poll.
    PolledKey key{{1, 1}, 1};
    const int status =
        testing_support::runStep(testing_support::pinnedConfig(), [&] { key = pollKey(); });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(key.length, 0);
    EXPECT_EQ(sim::machine().calls.keyWaiting, 1);
    EXPECT_EQ(sim::machine().calls.readKeyEvent, 0);
}

TEST(PollKey, GivesACharacterOrCodeZeroAndTheScanCode) {
    using namespace std::string_literals;
    // A character of E0h or F0h with a scan code is replaced by zero, so grey keys read like the
    // plain ones. With scan code 0, E0h is an ordinary character and is kept.
    const struct {
        const char* name;
        sim::SimKey key;
        std::string expected;
    } rows[] = {
        {"a", typed('a', 0x1E), "a"},
        {"ESC", typed(27, 0x01), "\x1b"},
        {"F1", typed(0, 59), "\0\x3b"s},
        {"up arrow", typed(0, 72), "\0\x48"s},
        {"grey up arrow", typed(0xE0, 0x48), "\0\x48"s},
        {"grey delete", typed(0xE0, 0x53), "\0\x53"s},
        {"grey code F0h", typed(0xF0, 0x48), "\0\x48"s},
        {"character E0h typed on the keypad", typed(0xE0, 0), "\xe0"},
    };
    for (const auto& row : rows) {
        sim::SimConfig config = testing_support::pinnedConfig();
        config.typeAhead = {row.key};
        PolledKey key{};
        testing_support::runStep(config, [&] { key = pollKey(); });
        EXPECT_EQ(textOf(key), row.expected) << row.name;
    }
}

TEST(PollKey, ReadsRedirectedInputByteByByteAndEndsTheRunAtItsEnd) {
    sim::SimConfig config = testing_support::pinnedConfig();
    config.stdinBytes = "a\x1b";
    // This key must stay unread, since redirected input replaces the keyboard.
    config.typeAhead = {typed('k', 0x25)};
    std::string polled;
    const int status = testing_support::runStep(config, [&] {
        for (int i = 0; i < 5; ++i) {
            polled += textOf(pollKey());
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(polled, "a\x1b");
    // Two reads give the bytes and the third finds the end, which stops the run before the fourth
    // of the five polls.
    EXPECT_EQ(sim::machine().calls.readStdinByte, 3);
    EXPECT_EQ(sim::machine().calls.keyWaiting, 0);
    EXPECT_EQ(sim::machine().stdoutBytes, "");
}

TEST(PollKey, EmptyRedirectedInputEndsTheRunAtTheFirstPoll) {
    sim::SimConfig config = testing_support::pinnedConfig();
    config.stdinBytes = "";
    int polls = 0;
    const int status = testing_support::runStep(config, [&] {
        ++polls;
        pollKey();
        // Not reached, because the poll before it ends the run.
        ++polls;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(sim::machine().stdoutBytes, "");
    EXPECT_EQ(sim::machine().calls.writeReportText, 0);
}

}  // namespace
