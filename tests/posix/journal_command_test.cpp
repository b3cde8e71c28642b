// The command under systemd: every line on standard output and error begins with its journal
// priority, so that a boot that could not repair shows as an error; the journal's stream is
// recognised from JOURNAL_STREAM as systemd sets it, or asked for with --journal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace {

using posix_testing::RunOutcome;
using posix_testing::writeFileBytes;
using posix_testing::YearkeepRun;

constexpr const char* kTitle =
    "yearkeep: RTC year check and repair  --  version " YEARKEEP_TEST_VERSION "\r\n";
constexpr long long kApril2026 = 1777284000;  // 2026-04-27 10:00:00 UTC

// Gives the tests a state folder from the base fixture and one way to run the command in it with
// both clocks faked.
class JournalCommand : public posix_testing::StateFolderTest {
  protected:
    // A null record means that no record file exists when the command starts. Callers that pass no
    // extra arguments get --journal, so the prefixes are expected whatever the output streams are.
    RunOutcome run(const char* rtc, const char* record,
                   const std::vector<std::string>& more = {"--journal"}) {
        // The cases of a table share one folder, and a run with a valid clock writes a record.
        // Left in place, it would turn the later case without a record into a repair.
        std::remove(statePath().c_str());
        if (record != nullptr) {
            writeFileBytes(statePath(), record);
        }
        YearkeepRun given;
        given.arguments = {"--state-dir", stateDir(), "/Q"};
        given.arguments.insert(given.arguments.end(), more.begin(), more.end());
        given.clocks.rtcTime = rtc;
        given.clocks.now = kApril2026;
        // In UTC the local dates in the messages are the same as those of the faked moment.
        given.environment = {"TZ=UTC"};
        return posix_testing::runYearkeep(folder.path(), given);
    }
};

TEST_F(JournalCommand, EveryLineCarriesThePriorityOfWhatItTells) {
    const std::string record = stateDir() + "/YEARKEEP.DAT";
    struct Case {
        const char* name;
        const char* rtc;
        const char* record;
        int status;
        std::string output;
        std::string errors;
    };
    // The digits are syslog priorities: 6 informational, 5 notice, 3 error. The title stays at 6
    // even in a run that fails, because the priority belongs to the line and not to the run. In
    // the repair case 2094 is a damaged year, and the record of 1 November 2020 lets the RTC's 27
    // December stand in 2020.
    const Case cases[] = {
        {"valid", "2005-06-15 08:30:12", nullptr, 0,
         std::string("<6>") + kTitle + "<6>yearkeep: RTC YEAR was OK; no adjustment attempted.\r\n",
         ""},
        {"repair", "2094-12-27 10:00:04", " 2020 , 11 , 1 , 9 , 0 , 0 \r\n", 0,
         std::string("<6>") + kTitle +
             "<5>yearkeep: RTC date changed from 12/27/2094 to 12/27/2020 [MM/DD/YYYY]\r\n"
             "<5>yearkeep: system clock changed from 04-27-2026 to 12-27-2020 [MM-DD-YYYY]\r\n",
         "<5>yearkeep: the system clock was 2026-04-27 10:00:00 and is now 2020-12-27 10:00:04, "
         "the RTC's date and time (UTC)\n"},
        {"no record", "2094-12-27 10:00:04", nullptr, 1,
         std::string("<6>") + kTitle + "<3>yearkeep: " + record +
             ": no record, year not repaired.\r\n"
             "<3>  1. Set the system clock right (from the network, or with date -s).\r\n"
             "<3>  2. Then set the RTC from it: hwclock --systohc.\r\n"
             "<3>  3. Then record the date: yearkeep --record (see yearkeep(8)).\r\n",
         ""},
        {"an error", "2094-12-27 10:00:04", " 2020 , 11 \r\n", 255,
         std::string("<6>") + kTitle + "<3>yearkeep: Input past end of file\r\n",
         "<3>yearkeep: the record " + record +
             " holds fewer than six values (year, month, day, hour, minute, second)\n"},
    };
    for (const Case& c : cases) {
        const RunOutcome outcome = run(c.rtc, c.record);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.output, c.output) << c.name;
        EXPECT_EQ(outcome.errors, c.errors) << c.name;
    }
}

TEST_F(JournalCommand, TheStreamThatJournalStreamNamesIsTheJournal) {
    // As systemd sets it for a unit: the device and inode of the stream on standard error.
    YearkeepRun given;
    given.arguments = {"--state-dir", stateDir(), "/Q"};
    given.clocks.rtcTime = "2005-06-15 08:30:12";
    // The device and inode are known only once the stream exists, so a shell works them out just
    // before it becomes the command. The command substitution redirects standard output alone, so
    // descriptor 2 is still the stream the command will inherit, and -L follows the /proc link to
    // it. The last "sh" fills $0, which leaves the whole command in "$@".
    given.wrapper = {"/bin/sh", "-c",
                     "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$@\"", "sh"};
    const RunOutcome named = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(named.status, 0) << named.errors;
    // rfind with position 0 can match only at the start of the output, so 0 means that the very
    // first line has the prefix.
    EXPECT_EQ(named.output.rfind(std::string("<6>") + kTitle, 0), 0u) << named.output;

    // A stream of another file is not the journal, and without the variable there is none.
    given.wrapper.clear();
    // No --journal is given here, so the variable alone decides, and the title must come out
    // without a prefix.
    given.environment = {"JOURNAL_STREAM=1:1"};
    const RunOutcome other = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(other.output.rfind(kTitle, 0), 0u) << other.output;
    given.environment.clear();
    const RunOutcome none = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(none.output.rfind(kTitle, 0), 0u) << none.output;
}

}  // namespace
