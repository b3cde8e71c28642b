// yearkeep --record over the stand-in clocks: the system clock's date becomes the record only
// when the clock can be trusted (synchronized, or later than the record and inside the window),
// never a clock set, and no clock device needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

constexpr long long kChristmas2026 = 1798187412;  // 2026-12-25 08:30:12 UTC
constexpr const char* kRecordNow = " 2026 , 12 , 25 , 8 , 30 , 12 \r\n";
constexpr const char* kRecordJune = " 2026 , 6 , 1 , 9 , 0 , 0 \r\n";
constexpr const char* kRecordLater = " 2026 , 12 , 25 , 8 , 30 , 13 \r\n";

class RecordDate : public posix_testing::StateFolderTest {
  protected:
    RunOutcome run(const std::vector<std::string>& arguments, bool synchronized, const char* record,
                   bool onTerminal = false, bool inputOnTerminal = true) {
        std::remove(statePath().c_str());
        if (record != nullptr) {
            writeFileBytes(statePath(), record);
        }
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir(), "--record"};
        given.arguments.insert(given.arguments.end(), arguments.begin(), arguments.end());
        // No clock device is opened: the one named does not exist.
        given.giveDevice = false;
        given.arguments.insert(given.arguments.end(), {"--rtc-device", folder / "no-such-rtc"});
        given.clocks.now = kChristmas2026;
        given.environment = {"TZ=UTC"};
        if (synchronized) {
            given.environment.emplace_back("YK_FAKE_SYNCHRONIZED=1");
        }
        given.onTerminal = onTerminal;
        if (onTerminal && !inputOnTerminal) {
            given.input = "";
        }
        return posix_testing::runYearkeep(folder.path(), given);
    }
};

TEST_F(RecordDate, RecordsOnlyAClockThatCanBeTrusted) {
    const std::string window2026 = "2021-2093";
    struct Case {
        const char* name;
        bool synchronized;
        const char* record;
        const char* window;  // --valid-years, or the build's window when null
        int status;
        const char* recordAfter;
        std::string line;
    };
    const std::string where = " in " + stateDir() + "/YEARKEEP.DAT: ";
    const Case cases[] = {
        {"synchronized, no record", true, nullptr, nullptr, 0, kRecordNow,
         "yearkeep: recorded 2026-12-25 08:30:12 UTC" + where + "the system clock is synchronized"},
        {"synchronized, a record later than the clock", true, kRecordLater, nullptr, 0, kRecordNow,
         "yearkeep: recorded 2026-12-25 08:30:12 UTC" + where + "the system clock is synchronized"},
        {"no record, inside the window", false, nullptr, "2021-2093", 0, kRecordNow,
         "yearkeep: recorded 2026-12-25 08:30:12 UTC" + where +
             "there was no record, and the system clock lies inside 2021-2093"},
        {"later than the record, inside the window", false, kRecordJune, "2021-2093", 0, kRecordNow,
         "yearkeep: recorded 2026-12-25 08:30:12 UTC" + where +
             "the system clock is later than the record and inside 2021-2093"},
        {"not later than the record", false, kRecordLater, "2021-2093", 1, kRecordLater,
         "yearkeep: not recorded: the system clock (2026-12-25 08:30:12 UTC) is not "
         "synchronized, and not later than the record (2026-12-25 08:30:13); set it right and "
         "run yearkeep --record again"},
        {"outside the window", false, kRecordJune, nullptr, 1, kRecordJune,
         "yearkeep: not recorded: the system clock (2026-12-25 08:30:12 UTC) is not "
         "synchronized, and its year lies outside 1999-2020; set it right and run yearkeep "
         "--record again"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        if (c.window != nullptr) {
            arguments = {"--valid-years", c.window};
        }
        const RunOutcome outcome = run(arguments, c.synchronized, c.record);
        EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.errors;
        EXPECT_EQ(outcome.output, c.line + "\r\n") << c.name;
        EXPECT_EQ(readFileBytes(statePath()), c.recordAfter != nullptr ? c.recordAfter : "")
            << c.name;
        EXPECT_EQ(outcome.clockLog, "") << c.name << ": no clock is ever set";
    }
}

TEST_F(RecordDate, ADryRunTellsWhatItWouldRecord) {
    const RunOutcome outcome = run({"--dry-run"}, true, kRecordJune);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(readFileBytes(statePath()), kRecordJune);
    EXPECT_TRUE(contains(outcome.errors, "YEARKEEP.DAT: \" 2026 , 12 , 25 , 8 , 30 , 12 \\r\\n\""))
        << outcome.errors;
}

TEST_F(RecordDate, ARecordThatCannotBeReadIsAnError) {
    const RunOutcome outcome = run({}, true, " 2026 , 6 \r\n");
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.output, "yearkeep: Input past end of file\r\n");
    EXPECT_TRUE(contains(outcome.errors, "holds fewer than six values")) << outcome.errors;
    EXPECT_EQ(readFileBytes(statePath()), " 2026 , 6 \r\n");
}

std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// apt runs the maintainer scripts on a pseudo-terminal, and an administrator may run the
// record by hand: the record has no screen and reads no keys, so the terminal gets its lines
// and nothing else (no cursor moved, no scrolling region reset under apt's progress bar), and
// keeps its modes.
TEST_F(RecordDate, OnATerminalItWritesOnlyItsLinesAndLeavesTheTerminalAsFound) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool synchronized;
        const char* record;
        int status;
    };
    const Case cases[] = {
        {"recorded", {}, true, nullptr, 0},
        {"not recorded", {"--valid-years", "2021-2093"}, false, kRecordLater, 1},
        {"a record that cannot be read", {}, true, " 2026 , 6 \r\n", 255},
        {"a dry run", {"--dry-run"}, true, kRecordJune, 0},
        {"under the journal", {"--journal"}, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        // What the command writes through pipes: its lines, then its notes.
        const RunOutcome piped = run(c.arguments, c.synchronized, c.record);
        ASSERT_EQ(piped.status, c.status) << c.name << "\n" << piped.errors;
        const std::string lines = withoutCarriageReturns(piped.output + piped.errors);
        for (const bool inputOnTerminal : {true, false}) {
            const std::string name =
                std::string(c.name) + (inputOnTerminal ? ", input on the terminal" : "");
            const RunOutcome shown =
                run(c.arguments, c.synchronized, c.record, true, inputOnTerminal);
            EXPECT_EQ(shown.status, c.status) << name << "\n" << shown.output;
            EXPECT_EQ(shown.output.find('\x1b'), std::string::npos)
                << name << ": control sequences sent to the terminal: "
                << ::testing::PrintToString(shown.output);
            // The terminal turns each line end into CR LF; otherwise it gets the same bytes.
            EXPECT_EQ(withoutCarriageReturns(shown.output), lines) << name;
            EXPECT_TRUE(shown.terminalModesKept) << name;
        }
    }
}

// The pseudo-terminal is a terminal to the command: a check run by hand on it draws its screen.
TEST_F(RecordDate, TheCheckRunOnTheSameTerminalDrawsItsScreen) {
    writeFileBytes(statePath(), " 2005 , 6 , 1 , 9 , 0 , 0 \r\n");
    YearkeepRun given;
    given.arguments = {"--state-dir", stateDir()};  // the clocks of 15 June 2005
    given.onTerminal = true;
    const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(contains(outcome.output, "RTC YEAR was OK")) << outcome.output;
    EXPECT_TRUE(contains(outcome.output, "\x1b[?7l")) << ::testing::PrintToString(outcome.output);
    EXPECT_TRUE(outcome.terminalModesKept);
}

TEST_F(RecordDate, UnderTheJournalItsLinesCarryTheirPriority) {
    const RunOutcome recorded = run({"--journal"}, true, nullptr);
    EXPECT_EQ(recorded.output.rfind("<6>yearkeep: recorded ", 0), 0u) << recorded.output;
    const RunOutcome refused =
        run({"--journal", "--valid-years", "2021-2093"}, false, kRecordLater);
    EXPECT_EQ(refused.output.rfind("<4>yearkeep: not recorded: ", 0), 0u) << refused.output;
}

}  // namespace
}  // namespace posix_testing
