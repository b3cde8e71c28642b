// The yearkeep command's own options: anything that looks like an option and is not one of them
// ends the command before it reads or writes anything, so that a mistyped --dry-run never
// becomes a real repair.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;  // what standard error must say, all of it but the "yearkeep: "
};

std::string nameOf(const std::vector<std::string>& arguments) {
    std::string name;
    for (const std::string& argument : arguments) {
        name += "[" + argument + "]";
    }
    return name;
}

std::string unknown(const std::string& argument) {
    return "unknown option " + argument +
           " (see yearkeep --help; an argument for the check that begins with \"-\" goes after "
           "\"--\")";
}

class YearkeepCommandLine : public posix_testing::StateFolderTest {
  protected:
    void SetUp() override {
        StateFolderTest::SetUp();
        writeFileBytes(statePath(), kRecord2020);
    }

    // Each case over a clock that a real run would repair, with the record it would rewrite.
    void expectUsageErrors(const std::vector<UsageCase>& cases) {
        for (const UsageCase& c : cases) {
            YearkeepRun given;
            given.arguments = {"--state-dir", stateDir(), "/Q"};
            given.arguments.insert(given.arguments.end(), c.arguments.begin(), c.arguments.end());
            given.clocks.rtcTime = "2094-01-15 08:30:12";
            given.clocks.now = kJanuary2094;
            const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
            const std::string name = nameOf(c.arguments);
            EXPECT_EQ(outcome.status, 255) << name;
            EXPECT_EQ(outcome.errors, "yearkeep: " + c.message + "\n") << name;
            EXPECT_EQ(outcome.output, "") << name;
            EXPECT_EQ(outcome.clockLog, "") << name;
            EXPECT_EQ(readFileBytes(statePath()), kRecord2020) << name;
        }
    }
};

TEST_F(YearkeepCommandLine, RefusesWhatLooksLikeAnOptionAndIsNotOne) {
    expectUsageErrors({
        {{"--dryrun"}, unknown("--dryrun")},
        {{"--dry"}, unknown("--dry")},
        {{"-n"}, unknown("-n")},
        {{"--dry_run"}, unknown("--dry_run")},
        {{"--Dry-Run"}, unknown("--Dry-Run")},
        {{"---dry-run"}, unknown("---dry-run")},
        {{"-dry-run"}, unknown("-dry-run")},
        {{"--state"}, unknown("--state")},
        {{"-h"}, unknown("-h")},
        {{"-Q"}, unknown("-Q")},
        {{"-"}, unknown("-")},
        {{"--quiet", "--dry-run"}, unknown("--quiet")},
        {{"--dry-run", "--dryrun"}, unknown("--dryrun")},
        {{"--dry-run=no"}, "--dry-run takes no value: --dry-run=no"},
        {{"--dry-run="}, "--dry-run takes no value: --dry-run="},
        {{"--dry-run=yes"}, "--dry-run takes no value: --dry-run=yes"},
        {{"--help=no"}, "--help takes no value: --help=no"},
        {{"--version=1"}, "--version takes no value: --version=1"},
    });
}

TEST_F(YearkeepCommandLine, RefusesAnOptionWithoutItsValue) {
    expectUsageErrors({
        {{"--rtc-device="}, "--rtc-device needs a value that is not empty"},
        {{"--rtc-device", ""}, "--rtc-device needs a value that is not empty"},
        {{"--state-dir="}, "--state-dir needs a value that is not empty"},
        {{"--state-dir"}, "--state-dir needs a value"},
        {{"--rtc-device"}, "--rtc-device needs a value"},
    });
}

TEST_F(YearkeepCommandLine, ShowsTheControlBytesOfARefusedArgumentAsEscapes) {
    expectUsageErrors({
        {{"--\x1b[2J"}, unknown("--\\e[2J")},
        {{"-\x07\x9b"}, unknown("-\\x07\\x9B")},
    });
}

TEST_F(YearkeepCommandLine, RefusesBeforeOpeningTheClockDevice) {
    // Without the stand-in's device the start would end with "cannot open the clock device";
    // the usage error comes before the device is opened.
    YearkeepRun given;
    given.giveDevice = false;
    given.arguments = {"--rtc-device", folder / "absent-rtc", "--state-dir", stateDir(),
                       "--dryrun"};
    const RunOutcome outcome = posix_testing::runYearkeep(folder.path(), given);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.errors, "yearkeep: " + unknown("--dryrun") + "\n");
}

}  // namespace
}  // namespace posix_testing
