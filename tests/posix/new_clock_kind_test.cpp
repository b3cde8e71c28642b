// A new kind of clock, added through the clock device table only (tests/posix/fake_clock): the
// run reads the damaged date from it, repairs it there, and never asks the kernel's clock to
// write, which the new kind stands before in the table.
#include <gtest/gtest.h>

#include <string>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace {

using posix_testing::readFileBytes;
using posix_testing::RunOutcome;
using posix_testing::writeFileBytes;
using posix_testing::YearkeepRun;

constexpr long long kJanuary2094 = 3914382612;  // 2094-01-15 08:30:12 UTC

class NewClockKind : public posix_testing::StateFolderTest {
  protected:
    RunOutcome run(const std::string& clockBytes, bool dryRun) {
        writeFileBytes(clockPath(), clockBytes);
        YearkeepRun given;
        given.command = YEARKEEP_FILE_CLOCK_COMMAND;
        given.arguments = {"--state-dir", stateDir(), "/Q"};
        if (dryRun) {
            given.arguments.insert(given.arguments.begin(), "--dry-run");
        }
        // The kernel's stand-in holds another date: the run must not see it.
        given.clocks.rtcTime = "2005-06-15 08:30:12";
        given.clocks.now = kJanuary2094;
        given.environment = {"YK_FILE_CLOCK=" + clockPath()};
        return posix_testing::runYearkeep(folder.path(), given);
    }
    std::string clockPath() const { return folder / "file-clock"; }
};

TEST_F(NewClockKind, IsReadAndRepairedThroughTheTableAlone) {
    writeFileBytes(statePath(), " 2020 , 12 , 31 , 23 , 0 , 0 \r\n");
    const RunOutcome outcome = run("20 94 01 15 08 30 12\n", false);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.output,
              std::string(posix_testing::kTitle) +
                  "yearkeep: RTC date changed from  1/15/2094 to  1/15/2021 [MM/DD/YYYY]\r\n"
                  "yearkeep: system clock changed from 01-15-2094 to 01-15-2021 [MM-DD-YYYY]\r\n");
    EXPECT_EQ(readFileBytes(clockPath()), "20 21 01 15 08 30 12\n");
    EXPECT_EQ(readFileBytes(statePath()), " 2021 , 1 , 15 , 8 , 30 , 12 \r\n");
    // The host's clock is set; the kernel's real-time clock is not.
    EXPECT_EQ(outcome.clockLog.find("rtc-set"), std::string::npos) << outcome.clockLog;
}

TEST_F(NewClockKind, IsLeftAsItWasByADryRun) {
    writeFileBytes(statePath(), " 2020 , 12 , 31 , 23 , 0 , 0 \r\n");
    const RunOutcome outcome = run("20 94 01 15 08 30 12\n", true);
    EXPECT_EQ(readFileBytes(clockPath()), "20 94 01 15 08 30 12\n");
    EXPECT_NE(outcome.errors.find("set the clock"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("to 2021-01-15"), std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.clockLog, "");
}

}  // namespace
