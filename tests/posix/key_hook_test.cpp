/*
 * Follows the break and pause state that keystrokes change on their way to the key buffer. A true
 * result lets the key through to the buffer, and false means the hook has taken it. The tests call
 * the functions in sequence on one hook, because each result depends on the state left by the keys
 * before.
 */
#include "platform/posix/terminal/key_hook.h"

#include <gtest/gtest.h>

#include "platform/posix/terminal/key_decoder.h"

namespace {

constexpr KeyEvent kLetterA{'a', 0x1E};
constexpr KeyEvent kEscape{0x1B, 0x01};

posix::KeyHook installedHook() {
    // Installed, with no break requested and no pause on.
    return posix::KeyHook{true, false, false};
}

TEST(KeyHook, TakesTheBreakAndThePauseKeysOutOfTheBuffer) {
    posix::KeyHook hook = installedHook();
    EXPECT_FALSE(posix::hookKeystroke(hook, posix::kBreakKey));
    EXPECT_TRUE(hook.breakRequested);
    EXPECT_FALSE(posix::hookKeystroke(hook, posix::kPauseKey));
    EXPECT_TRUE(hook.pauseOn);
    posix::KeyHook other = installedHook();
    EXPECT_TRUE(posix::hookKeystroke(other, kLetterA));
}

TEST(KeyHook, EndsAPauseWithTheNextKeyExceptInsert) {
    posix::KeyHook hook = installedHook();
    posix::hookKeystroke(hook, posix::kPauseKey);
    EXPECT_TRUE(posix::hookKeystroke(hook, posix::kInsertKey));
    EXPECT_TRUE(hook.pauseOn);
    EXPECT_FALSE(posix::hookKeystroke(hook, kEscape));  // consumed
    EXPECT_FALSE(hook.pauseOn);
    // The same key that was swallowed to end the pause now passes, since the pause is over.
    EXPECT_TRUE(posix::hookKeystroke(hook, kEscape));
}

TEST(KeyHook, LetsABreakDuringAPauseOnlyEndThePause) {
    posix::KeyHook hook = installedHook();
    posix::hookKeystroke(hook, posix::kPauseKey);
    // During a pause the break is spent on ending it; only the second call, with no pause on, sets
    // the request.
    posix::hookBreak(hook);
    EXPECT_FALSE(hook.pauseOn);
    EXPECT_FALSE(hook.breakRequested);
    posix::hookBreak(hook);
    EXPECT_TRUE(hook.breakRequested);
}

TEST(KeyHook, PassesEveryKeyWhileNotInstalled) {
    posix::KeyHook hook{false, false, false};
    EXPECT_TRUE(posix::hookKeystroke(hook, posix::kBreakKey));
    EXPECT_TRUE(posix::hookKeystroke(hook, posix::kPauseKey));
    EXPECT_FALSE(hook.breakRequested);
    EXPECT_FALSE(hook.pauseOn);
}

}  // namespace
