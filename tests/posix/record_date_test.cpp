// yearkeep --record over the stand-in clocks: the system clock's date becomes the record only
// when it lies inside the window and the clock can be trusted (synchronized, or later than the
// record), never a clock set, and no clock device needed.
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
    struct Case {
        const char* name;
        bool synchronized;
        const char* record;
        const char* window;  // --valid-years, or the build's window when null
        int status;
        const char* recordAfter;
        std::string line;
    };
    const std::string record = stateDir() + "/YEARKEEP.DAT";
    const std::string where = " in " + record + ": ";
    const Case cases[] = {
        {"synchronized, no record", true, nullptr, "2021-2093", 0, kRecordNow,
         "yearkeep: recorded 2026-12-25 08:30:12 UTC" + where + "the system clock is synchronized"},
        {"synchronized, a record later than the clock", true, kRecordLater, "2021-2093", 0,
         kRecordNow,
         "yearkeep: recorded 2026-12-25 08:30:12 UTC" + where + "the system clock is synchronized"},
        {"synchronized, outside the window", true, kRecordJune, nullptr, 1, kRecordJune,
         "yearkeep: not recorded: the system clock (2026-12-25 08:30:12 UTC) is synchronized, "
         "but its year lies outside 1999-2020; a year outside the window is never recorded: "
         "check the clock's time source, or the window (YEARKEEP_VALID_YEARS)"},
        {"no record, inside the window", false, nullptr, "2021-2093", 0, kRecordNow,
         "yearkeep: recorded 2026-12-25 08:30:12 UTC" + where +
             "there was no record, and the system clock lies inside 2021-2093"},
        {"later than the record, inside the window", false, kRecordJune, "2021-2093", 0, kRecordNow,
         "yearkeep: recorded 2026-12-25 08:30:12 UTC" + where +
             "the system clock is later than the record and inside 2021-2093"},
        // The clock may be right and the record wrong: the line says how to tell and what to do.
        {"not later than the record", false, kRecordLater, "2021-2093", 1, kRecordLater,
         "yearkeep: not recorded: the system clock (2026-12-25 08:30:12 UTC) is not "
         "synchronized, and not later than the record (2026-12-25 08:30:13); if the clock is "
         "right, synchronize it (from the network) and run yearkeep --record again, or, once the "
         "clock is checked, remove the record " +
             record + " and run yearkeep --record"},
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

// A synchronized clock is recorded only inside the window, whose years the record's 16-bit
// values hold: at its edges, and far beyond them, where a year would overflow.
TEST_F(RecordDate, ASynchronizedClockIsRecordedOnlyInsideTheWindow) {
    struct Case {
        long long now;
        const char* recordAfter;  // nullptr: refused, the record as it was
    };
    const Case cases[] = {
        {1609459199, nullptr},                                // 2020-12-31 23:59:59
        {1609459200, " 2021 , 1 , 1 , 0 , 0 , 0 \r\n"},       // 2021-01-01 00:00:00
        {3913142399, " 2093 , 12 , 31 , 23 , 59 , 59 \r\n"},  // 2093-12-31 23:59:59
        {3913142400, nullptr},                                // 2094-01-01 00:00:00
        {959860800, nullptr},                                 // 2000-06-01: a battery's year
        {1000000000000, nullptr},                             // 33658-09-27
    };
    for (const Case& c : cases) {
        writeFileBytes(statePath(), kRecordJune);
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir(), "--record", "--valid-years", "2021-2093"};
        given.giveDevice = false;
        given.clocks.now = c.now;
        given.environment = {"YK_FAKE_SYNCHRONIZED=1"};
        const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
        EXPECT_EQ(outcome.status, c.recordAfter != nullptr ? 0 : 1) << c.now << outcome.errors;
        EXPECT_EQ(readFileBytes(statePath()),
                  c.recordAfter != nullptr ? c.recordAfter : kRecordJune)
            << c.now;
        if (c.recordAfter == nullptr) {
            EXPECT_TRUE(contains(outcome.output,
                                 "is synchronized, but its year lies outside "
                                 "2021-2093"))
                << c.now << outcome.output;
        }
    }
}

TEST_F(RecordDate, ADryRunTellsWhatItWouldRecord) {
    const RunOutcome outcome = run({"--dry-run", "--valid-years", "2021-2093"}, true, kRecordJune);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(readFileBytes(statePath()), kRecordJune);
    EXPECT_TRUE(contains(outcome.errors, "YEARKEEP.DAT: \" 2026 , 12 , 25 , 8 , 30 , 12 \\r\\n\""))
        << outcome.errors;
}

// A record that cannot be read is replaced by a synchronized clock inside the window, and says
// so; without that trust it stays, and the run ends with its error, as at boot.
TEST_F(RecordDate, ARecordThatCannotBeReadIsReplacedOnlyByATrustedClock) {
    const char* unreadable[] = {" 2026 , 6 \r\n", " 2026 , 6 , 1 , 9 , 0 , 99999 \r\n"};
    for (const char* record : unreadable) {
        const RunOutcome replaced = run({"--valid-years", "2021-2093"}, true, record);
        EXPECT_EQ(replaced.status, 0) << record << replaced.errors;
        EXPECT_TRUE(contains(replaced.output,
                             "yearkeep: recorded 2026-12-25 08:30:12 UTC in " + stateDir() +
                                 "/YEARKEEP.DAT: the system clock is synchronized; the record "
                                 "could not be read and is replaced ("))
            << record << replaced.output;
        EXPECT_EQ(readFileBytes(statePath()), kRecordNow) << record;

        for (const bool synchronized : {false, true}) {
            // Unsynchronized inside the window, or synchronized outside it.
            const RunOutcome kept =
                run(synchronized ? std::vector<std::string>{}
                                 : std::vector<std::string>{"--valid-years", "2021-2093"},
                    synchronized, record);
            EXPECT_NE(kept.status, 0) << record << synchronized;
            EXPECT_EQ(readFileBytes(statePath()), record) << record << synchronized;
        }
    }
    const RunOutcome error = run({"--valid-years", "2021-2093"}, false, " 2026 , 6 \r\n");
    EXPECT_EQ(error.status, 255);
    EXPECT_EQ(error.output, "yearkeep: Input past end of file\r\n");
    EXPECT_TRUE(contains(error.errors, "holds fewer than six values")) << error.errors;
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
        {"recorded", {"--valid-years", "2021-2093"}, true, nullptr, 0},
        {"not recorded", {"--valid-years", "2021-2093"}, false, kRecordLater, 1},
        {"a record that cannot be read",
         {"--valid-years", "2021-2093"},
         false,
         " 2026 , 6 \r\n",
         255},
        {"a dry run", {"--dry-run", "--valid-years", "2021-2093"}, true, kRecordJune, 0},
        {"under the journal", {"--journal", "--valid-years", "2021-2093"}, true, nullptr, 0},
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
    const RunOutcome recorded = run({"--journal", "--valid-years", "2021-2093"}, true, nullptr);
    EXPECT_EQ(recorded.output.rfind("<6>yearkeep: recorded ", 0), 0u) << recorded.output;
    const RunOutcome refused =
        run({"--journal", "--valid-years", "2021-2093"}, false, kRecordLater);
    EXPECT_EQ(refused.output.rfind("<4>yearkeep: not recorded: ", 0), 0u) << refused.output;
}

}  // namespace
}  // namespace posix_testing
