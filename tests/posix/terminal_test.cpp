// The yearkeep command on a terminal: a tmux pane of 80 x 25, driven with keys as a person
// would, over the stand-in clocks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/tmux_session.h"

namespace {

using posix_testing::TmuxSession;

constexpr const char* kTitle =
    "yearkeep: RTC year check and repair  --  version " YEARKEEP_TEST_VERSION;
constexpr const char* kPrompt = "[Press ESC to end]";
constexpr long long kJanuary2094 = 3914382612;  // 2094-01-15 08:30:12 UTC

class YearkeepTerminal : public posix_testing::StateFolderTest {
  protected:
    void SetUp() override {
        if (!posix_testing::tmuxAvailable()) {
            GTEST_SKIP() << "tmux is not installed";
        }
        StateFolderTest::SetUp();
        clocks.rtcTime = "2094-01-15 08:30:12";
        clocks.now = kJanuary2094;
    }

    // The missing-record run without /Q, waiting at its prompt.
    void startAtThePrompt(TmuxSession& session) {
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitForText(kPrompt)) << session.screenText();
    }

    // The terminal as the run found it: its modes, the cursor shown, wrapping at the edge, the
    // whole screen scrolling.
    void expectTerminalRestored(const TmuxSession& session) {
        EXPECT_FALSE(session.modesBefore().empty());
        EXPECT_EQ(session.modesAfter(), session.modesBefore());
        EXPECT_EQ(session.format("#{cursor_flag} #{wrap_flag}"), "1 1");
        const int lastRow = std::stoi(session.format("#{pane_height}")) - 1;
        EXPECT_EQ(session.format("#{scroll_region_upper} #{scroll_region_lower}"),
                  "0 " + std::to_string(lastRow));
    }

    posix_testing::FakeClocks clocks;
};

TEST_F(YearkeepTerminal, ShowsTheHelpAndWaitsForEscapeAtTheMissingFilePrompt) {
    TmuxSession session(folder.path(), {"--state-dir", stateDir()}, clocks);
    startAtThePrompt(session);
    const std::vector<std::string> screen = session.screen();
    ASSERT_GE(screen.size(), 21u);
    EXPECT_EQ(screen[0], kTitle);
    EXPECT_EQ(screen[1],
              "The unit yearkeep.service (without systemd: /etc/init.d/yearkeep) runs this at");
    EXPECT_EQ(screen[14], "  hwclock --systohc, then yearkeep --record.");
    EXPECT_EQ(screen[16], "yearkeep: " + statePath() + ": no record, year not repaired.");
    EXPECT_EQ(screen[20], "[Press ESC to end]");
    EXPECT_EQ(session.format("#{cursor_flag}"), "0");  // hidden while the program runs

    // An arrow key, Ctrl+C and other keys are not ESC: the wait goes on.
    session.sendKeys({"Up", "Down", "C-c", "x", "F1", "Home"});
    EXPECT_FALSE(session.waitFor([&] { return !session.running(); }, 700));
    EXPECT_EQ(session.screen(), screen);

    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    // No record was written: the run did not do its job.
    EXPECT_EQ(session.exitStatus(), 1);
    expectTerminalRestored(session);
    // The screen keeps its text, and the cursor stands on the line after the prompt.
    EXPECT_EQ(session.screen()[20], "[Press ESC to end]");
    EXPECT_EQ(session.format("#{cursor_x} #{cursor_y}"), "0 21");
    EXPECT_EQ(posix_testing::readFileBytes(folder / "clock.log"), "");
}

TEST_F(YearkeepTerminal, TakesCtrlBackslashAsCtrlBreak) {
    TmuxSession session(folder.path(), {"--state-dir", stateDir()}, clocks);
    startAtThePrompt(session);
    // The break takes effect once the wait for ESC has ended.
    session.sendKeys({"C-\\"});
    EXPECT_FALSE(session.waitFor([&] { return !session.running(); }, 500));
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("*Break*")) << session.screenText();
    ASSERT_TRUE(session.waitForText("Hit any key to return to system")) << session.screenText();
    // Keys typed before the wait for a key are dropped: this one comes once it waits.
    EXPECT_FALSE(session.waitFor([&] { return !session.running(); }, 500));
    session.sendKeys({"Space"});
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectTerminalRestored(session);
}

TEST_F(YearkeepTerminal, RestoresTheTerminalWhenStoppedBySignals) {
    TmuxSession session(folder.path(), {"--state-dir", stateDir()}, clocks);
    startAtThePrompt(session);
    const int pid = session.processId();
    ASSERT_GT(pid, 0);
    // The first request to stop is a break, which waits for the end of the wait for ESC; the
    // second, while that one still waits, ends the process.
    kill(pid, SIGTERM);
    EXPECT_FALSE(session.waitFor([&] { return !session.running(); }, 500));
    kill(pid, SIGTERM);
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 128 + SIGTERM);
    expectTerminalRestored(session);
}

TEST_F(YearkeepTerminal, TakesItsTerminalBackAfterAStopAndFg) {
    TmuxSession session(folder.path(), {"--state-dir", stateDir()}, clocks, 80, 25, "", true);
    startAtThePrompt(session);
    const std::string runModes = session.modesNow();
    EXPECT_NE(runModes, session.modesBefore());
    // Stopped during the wait for ESC: the shell has the terminal as it was found.
    kill(session.processId(), SIGTSTP);
    ASSERT_TRUE(session.waitFor([&] { return session.stopStatus() >= 0; }, 5000))
        << session.screenText();
    EXPECT_EQ(session.stopStatus(), 128 + SIGTSTP);
    EXPECT_EQ(session.modesNow(), session.modesBefore());
    EXPECT_EQ(session.format("#{cursor_flag} #{wrap_flag}"), "1 1");
    // fg: raw keys and the hidden cursor again, so that ESC is a key and not echoed.
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitFor([&] { return session.format("#{cursor_flag}") == "0"; }, 5000))
        << session.screenText();
    EXPECT_EQ(session.modesNow(), runModes);
    EXPECT_EQ(session.format("#{wrap_flag}"), "0");
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_EQ(session.screenText().find("^["), std::string::npos) << session.screenText();
    expectTerminalRestored(session);
}

TEST_F(YearkeepTerminal, TakesItsTerminalBackWhenContinuedFromOutside) {
    TmuxSession session(folder.path(), {"--state-dir", stateDir()}, clocks);
    startAtThePrompt(session);
    const std::string runModes = session.modesNow();
    // Stopped where it cannot act on it, and the terminal put back to normal meanwhile.
    kill(session.processId(), SIGSTOP);
    const std::string tty = session.format("#{pane_tty}");
    ASSERT_EQ(
        posix_testing::runCommand({"/bin/stty", "-F", tty, "sane"}, {"PATH=/usr/bin:/bin"}).status,
        0);
    EXPECT_NE(session.modesNow(), runModes);
    kill(session.processId(), SIGCONT);
    ASSERT_TRUE(session.waitFor([&] { return session.modesNow() == runModes; }, 5000));
    EXPECT_EQ(session.format("#{cursor_flag}"), "0");
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectTerminalRestored(session);
}

TEST_F(YearkeepTerminal, TakesCtrlSAsThePauseThatTheNextKeyEnds) {
    TmuxSession session(folder.path(), {"--state-dir", stateDir()}, clocks);
    startAtThePrompt(session);
    // The key that ends the pause is consumed: this ESC does not reach the wait.
    session.sendKeys({"C-s"});
    EXPECT_FALSE(session.waitFor([&] { return !session.running(); }, 300));
    session.sendKeys({"Escape"});
    EXPECT_FALSE(session.waitFor([&] { return !session.running(); }, 500));
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectTerminalRestored(session);
}

// A quiet run writes plain lines, as to a file: they begin where the cursor stands and the
// terminal scrolls as it would for any command.
TEST_F(YearkeepTerminal, StartsAQuietRunWhereTheCursorStands) {
    clocks.rtcTime = "2005-06-15 08:30:12";
    TmuxSession session(folder.path(), {"--state-dir", stateDir(), "/Q"}, clocks, 80, 6,
                        "printf 'shell\\n'");
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 0);
    const std::vector<std::string> screen = session.screen();
    ASSERT_EQ(screen.size(), 6u);
    EXPECT_EQ(screen[0], "shell");
    EXPECT_EQ(screen[1], kTitle);
    EXPECT_EQ(screen[2], "yearkeep: RTC YEAR was OK; no adjustment attempted.");
    EXPECT_EQ(session.format("#{cursor_x} #{cursor_y}"), "0 3");
    expectTerminalRestored(session);
}

// A quiet run by hand that finds no record: its lines plain, the prompt too, and the person at
// the keyboard still ends the wait with ESC.
TEST_F(YearkeepTerminal, AQuietRunWaitsForEscapeBehindPlainLines) {
    TmuxSession session(folder.path(), {"--state-dir", stateDir(), "/Q"}, clocks, 80, 25,
                        "printf 'shell\\n'");
    startAtThePrompt(session);
    const std::vector<std::string> screen = session.screen();
    ASSERT_GE(screen.size(), 7u);
    EXPECT_EQ(screen[0], "shell");
    EXPECT_EQ(screen[1], kTitle);
    EXPECT_EQ(screen[2], "yearkeep: " + statePath() + ": no record, year not repaired.");
    // The cursor is never hidden: a plain run sends the terminal no control sequences.
    EXPECT_EQ(session.format("#{cursor_flag}"), "1");
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectTerminalRestored(session);
}

TEST_F(YearkeepTerminal, ScrollsAboveTheProtectedBottomRow) {
    // A run by hand on a screen of six rows: the help lines scroll the text area, and the
    // bottom row, outside it, stays blank.
    clocks.rtcTime = "2005-06-15 08:30:12";
    TmuxSession session(folder.path(), {"--state-dir", stateDir()}, clocks, 80, 6,
                        "printf '1\\n2\\n3\\n4\\n5\\nbottom\\r'");
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 0);
    const std::vector<std::string> expected = {
        "To write the first record by hand: set the system clock right, then",
        "  hwclock --systohc, then yearkeep --record.",
        "",
        "yearkeep: RTC YEAR was OK; no adjustment attempted.",
        "",
        ""};
    EXPECT_EQ(session.screen(), expected) << session.screenText();
    expectTerminalRestored(session);
}

}  // namespace
