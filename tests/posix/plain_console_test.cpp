// The yearkeep command with its standard output on a terminal that nobody may be at: a boot
// console, where an init script's output goes, takes a quiet run's lines as they are. Every byte
// the terminal was sent is compared, so a control sequence or a NUL byte anywhere shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

constexpr const char* kRecordDecember2026 = " 2026 , 12 , 20 , 9 , 0 , 0 \r\n";

// A terminal shows the lines with its own output processing: each LF goes out as CR LF.
std::string onTerminal(const std::string& lines) {
    std::string shown;
    for (const char byte : lines) {
        if (byte == '\n') {
            shown += '\r';
        }
        shown += byte;
    }
    return shown;
}

bool holdsControlBytes(const std::string& bytes) {
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 && byte != '\r' && byte != '\n') {
            return true;
        }
    }
    return false;
}

class PlainConsole : public StateFolderTest {
  protected:
    RunOutcome run(const std::vector<std::string>& tail, const char* rtcTime, const char* record,
                   std::optional<std::string> input) {
        if (record != nullptr) {
            writeFileBytes(statePath(), record);
        }
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir(), "--valid-years", "2021-2093"};
        given.arguments.insert(given.arguments.end(), tail.begin(), tail.end());
        given.clocks.rtcTime = rtcTime;
        given.clocks.now = kJanuary2094;
        given.onTerminal = true;
        given.input = std::move(input);
        given.timeoutSeconds = 10;
        return runYearkeep(folder.path(), given);
    }
};

TEST_F(PlainConsole, AQuietRunOrARunNobodyCanAnswerWritesPlainLines) {
    const std::string change =
        "yearkeep: RTC date changed from  1/15/2094 to  1/15/2027 [MM/DD/YYYY]\r\n";
    const std::string missing = "yearkeep: " + statePath() + ": no record, year not repaired.\r\n";
    struct Case {
        const char* name;
        const char* tail;  // the command tail, one argument or none
        const char* rtcTime;
        const char* record;
        std::optional<std::string> input;  // the terminal itself when not given
        int status;
        std::string begins;  // the output's first bytes, before the terminal's processing
    };
    const Case cases[] = {
        // The boot check of an init script: /Q, and the keyboard nobody's.
        {"valid year, /Q, no keyboard", "/Q", "2093-06-15 08:30:12", nullptr, "", 0,
         std::string(kTitle) + kOkLine},
        // A quiet run by hand: the keys are read, but the lines stay plain.
        {"valid year, /q inside a word", "x/qx", "2093-06-15 08:30:12", nullptr, std::nullopt, 0,
         std::string(kTitle) + kOkLine},
        {"repair, /Q", "/Q", "2094-01-15 08:30:12", kRecordDecember2026, "", 0,
         std::string(kTitle) + change},
        // The failure line of a boot that could not repair, on the console.
        {"no record, /Q, no keyboard", "/Q", "2094-01-15 08:30:12", nullptr, "", 1,
         std::string(kTitle) + missing},
        // Without /Q but with nobody to answer: the help lines, plain.
        {"no record, no keyboard", "", "2094-01-15 08:30:12", nullptr, "", 1,
         std::string(kTitle) +
             "The unit yearkeep.service (without systemd: /etc/init.d/yearkeep) runs this at"},
    };
    for (const Case& c : cases) {
        std::remove(statePath().c_str());
        const std::vector<std::string> tail =
            *c.tail == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.tail};
        const RunOutcome outcome = run(tail, c.rtcTime, c.record, c.input);
        const std::string shown = ::testing::PrintToString(outcome.output);
        EXPECT_EQ(outcome.status, c.status) << c.name << ": " << shown;
        EXPECT_EQ(outcome.output.rfind(onTerminal(c.begins), 0), 0u) << c.name << ": " << shown;
        EXPECT_FALSE(holdsControlBytes(outcome.output)) << c.name << ": " << shown;
        // Nothing of the terminal's state is changed that a later program would find.
        EXPECT_TRUE(outcome.terminalModesKept) << c.name;
    }
}

TEST_F(PlainConsole, ARunByHandWithoutQuietDrawsItsScreen) {
    const RunOutcome outcome = run({}, "2093-06-15 08:30:12", nullptr, std::nullopt);
    const std::string shown = ::testing::PrintToString(outcome.output);
    EXPECT_EQ(outcome.status, 0) << shown;
    // The screen's wrap off, the screen cleared row by row, the terminal's state put back.
    EXPECT_TRUE(contains(outcome.output, "\x1b[?7l")) << shown;
    EXPECT_TRUE(contains(outcome.output, "\x1b[2K")) << shown;
    EXPECT_TRUE(contains(outcome.output, "RTC YEAR was OK")) << shown;
    EXPECT_TRUE(outcome.terminalModesKept);
}

}  // namespace
}  // namespace posix_testing
