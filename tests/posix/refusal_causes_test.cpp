// The cases where the command used to mislead, by hand and at boot: each refusal now names its
// real cause, where the value came from as the user gave it, in plain ASCII, with the journal's
// priority where the journal reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

// Runs the command once for each row of a table and compares its exit status and its texts with
// what the row expects. The loop writes the row's settings file and a fresh record, builds the
// arguments and clocks, runs the command and searches standard output and standard error together.
// A row that ends with a status other than 0 must also leave the record and the clock log
// untouched. The rows share one test folder, so a settings file stays there until a later row
// overwrites it. A last run outside the table checks the journal's stream.
constexpr const char* kValidClock = "2026-03-01 08:30:12";
constexpr long long kMarch2026 = 1772353812;  // 2026-03-01 08:30:12 UTC
constexpr const char* kRecord2026 = " 2026 , 3 , 1 , 8 , 30 , 12 \r\n";

struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "SETTINGS" and "FOLDER" stand for the test's paths
    std::vector<std::string> environment;
    const char* settings;  // the settings file's text; none when null
    const char* rtcTime;
    int status;
    std::string says;  // in the output or on standard error, with the same stand-ins
    std::string never = "";
};

class RefusalCauses : public StateFolderTest {
  protected:
    // Works on its own copy of the text, one name after the other. With the folder at /tmp/t,
    // "FOLDER/settings.typo" becomes "/tmp/t/settings.typo": the search minds upper and lower
    // case, so the small "settings" stays.
    std::string expanded(std::string text) const {
        // The first pair spells out its type because the list's element type is deduced from it;
        // the second can then be plain braces.
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"SETTINGS", folder / "settings"},
              {"FOLDER", folder.path()}}) {
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
                text.replace(at, name.size(), value);
                // Goes on behind the inserted path, so a path that holds the name itself is not
                // replaced again without end.
                at += value.size();
            }
        }
        return text;
    }
};

TEST_F(RefusalCauses, EachRefusalNamesItsRealCause) {
    // stat prints the device and inode numbers of standard error, the form in which systemd sets
    // JOURNAL_STREAM. -L follows the link in /proc to the open file itself; without it the numbers
    // would be the link's. exec then puts the command in the shell's place, with the same standard
    // error.
    const std::string journalStream =
        "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$@\"";
    // Status 0 is a run that went through, 1 the damaged year that could not be repaired, 255 a
    // refusal. Where an escape is expected, says has the printed form, such as \\xEF or \\e, and
    // never has the raw byte, so printing both would fail too.
    const Case cases[] = {
        {"a byte order mark before the first line is passed over",
         {"--settings", "SETTINGS"},
         {},
         "\xEF\xBB\xBFYEARKEEP_VALID_YEARS=2021-2093\n",
         kValidClock,
         0,
         "yearkeep: RTC YEAR was OK",
         "unknown setting"},
        {"a byte order mark elsewhere is shown as its bytes",
         {"--settings", "SETTINGS"},
         {},
         "# x\n\xEF\xBB\xBFYEARKEEP_VALID_YEARS=2021-2093\n",
         kValidClock,
         255,
         "SETTINGS:2: unknown setting \\xEF\\xBB\\xBFYEARKEEP_VALID_YEARS",
         "\xEF"},
        {"--journal marks a settings error",
         {"--journal", "--settings", "SETTINGS"},
         {},
         "YEARKEEP_VALID_YEAR=2021-2093\n",
         kValidClock,
         255,
         "<3>yearkeep: SETTINGS:1: unknown setting YEARKEEP_VALID_YEAR"},
        {"--journal marks a usage error",
         {"--journal", "--dryrun"},
         {},
         nullptr,
         kValidClock,
         255,
         "<3>yearkeep: unknown option --dryrun"},
        {"--journal marks a bad option value",
         {"--valid-years", "bogus", "--journal"},
         {},
         nullptr,
         kValidClock,
         255,
         "<3>yearkeep: --valid-years: two four-digit years"},
        {"a bad window from the environment names the variable",
         {},
         {"YEARKEEP_VALID_YEARS=bogus"},
         nullptr,
         kValidClock,
         255,
         "yearkeep: the environment variable YEARKEEP_VALID_YEARS: two four-digit years",
         "--valid-years"},
        {"a relative state folder from the environment",
         {},
         {"YEARKEEP_STATE_DIR=var/lib/yearkeep"},
         nullptr,
         kValidClock,
         255,
         "yearkeep: the environment variable YEARKEEP_STATE_DIR: not an absolute path: "
         "var/lib/yearkeep"},
        {"a bad window from the file names the file and the line",
         {"--settings", "SETTINGS"},
         {},
         "; set by hand\nYEARKEEP_VALID_YEARS=bogus\n",
         kValidClock,
         255,
         "yearkeep: SETTINGS:2: YEARKEEP_VALID_YEARS: two four-digit years"},
        {"a repeated name names both lines",
         {"--settings", "SETTINGS"},
         {},
         "YEARKEEP_VALID_YEARS=bogus\nYEARKEEP_VALID_YEARS=2021-2093\n",
         kValidClock,
         255,
         "yearkeep: SETTINGS:2: YEARKEEP_VALID_YEARS is set again; line 1 sets it first"},
        {"a comment after the state folder",
         {"--settings", "SETTINGS"},
         {},
         "YEARKEEP_STATE_DIR=/var/lib/yearkeep # where\n",
         "2094-01-15 08:30:12",
         255,
         "yearkeep: SETTINGS:1: YEARKEEP_STATE_DIR: a comment after the value",
         "no record"},
        {"a settings file that --settings names must exist",
         {"--settings", "FOLDER/settings.typo"},
         {},
         nullptr,
         kValidClock,
         255,
         "yearkeep: the settings file FOLDER/settings.typo that --settings names does not exist",
         "RTC YEAR was OK"},
        {"a device that is no clock",
         {"--rtc-device", "/dev/urandom"},
         {},
         nullptr,
         kValidClock,
         255,
         "yearkeep: /dev/urandom is not a real-time clock device",
         "firmware setup"},
        {"a damaged year and no state folder",
         {"--state-dir", "FOLDER/gone"},
         {},
         nullptr,
         "2094-01-15 08:30:12",
         1,
         "  The state folder FOLDER/gone does not exist.\r\n  1. Make the folder: mkdir -p "
         "FOLDER/gone (or set YEARKEEP_STATE_DIR).\r\n  2. Set the system clock right"},
        {"a control byte in a path is shown as an escape",
         {"--rtc-device", "FOLDER/rtc\x1b[2J"},
         {},
         nullptr,
         kValidClock,
         255,
         "cannot open the clock device FOLDER/rtc\\e[2J: No such file or directory",
         "\x1b"},
    };
    for (const Case& c : cases) {
        if (c.settings != nullptr) {
            writeFileBytes(folder / "settings", c.settings);
        }
        // Written anew for every row, since a run that succeeds may save a record of its own.
        writeFileBytes(statePath(), kRecord2026);
        YearkeepRun given;
        // The test's state folder, unless the case names one.
        const std::string named = c.arguments.empty() ? "" : c.arguments.front();
        // Only the first argument and the first environment entry are looked at, so a row with its
        // own state folder must put it first. rfind from position 0 tests for a prefix:
        // YEARKEEP_VALID_YEARS=bogus does not match and still gets the test's folder.
        if (named != "--state-dir" &&
            (c.environment.empty() || c.environment.front().rfind("YEARKEEP_STATE_DIR=", 0) != 0)) {
            given.arguments = {"--state-dir", stateDir()};
        }
        for (const std::string& argument : c.arguments) {
            given.arguments.push_back(expanded(argument));
        }
        // A row that passes its own --rtc-device, again as its first argument, is not given the
        // test's device as well.
        given.giveDevice = named != "--rtc-device";
        given.environment = c.environment;
        given.clocks.rtcTime = c.rtcTime;
        given.clocks.now = kMarch2026;
        const RunOutcome outcome = runYearkeep(folder.path(), given);
        // Joined so that a row need not tell which of the two streams carries its text.
        const std::string all = outcome.output + outcome.errors;
        EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << all;
        EXPECT_TRUE(contains(all, expanded(c.says))) << c.name << "\n" << all;
        if (!c.never.empty()) {
            EXPECT_FALSE(contains(all, c.never)) << c.name << "\n" << all;
        }
        // Holds for status 1 as well as 255. The row with status 0 is left out because its run may
        // write the record.
        if (c.status != 0) {
            EXPECT_EQ(readFileBytes(statePath()), kRecord2026) << c.name;
            EXPECT_EQ(outcome.clockLog, "") << c.name;
        }
    }

    // Under systemd the journal's stream marks the start's errors, as --journal does.
    YearkeepRun underJournal;
    // No --journal here: the mark expected below has to come from JOURNAL_STREAM alone.
    underJournal.arguments = {"--state-dir", stateDir(), "--dryrun"};
    // The last "sh" fills the script's $0. Without it the first word of the command would land
    // there and be missing from "$@".
    underJournal.wrapper = {"/bin/sh", "-c", journalStream, "sh"};
    const RunOutcome marked = runYearkeep(folder.path(), underJournal);
    // Stricter than the table's search: the mark must be the very first thing on standard error.
    EXPECT_EQ(marked.errors.rfind("<3>yearkeep: unknown option --dryrun", 0), 0u) << marked.errors;
}

}  // namespace
}  // namespace posix_testing
