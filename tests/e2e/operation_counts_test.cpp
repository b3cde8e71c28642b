// How many clock interrupts, file reads and file writes a whole run makes, as yearkeep-sim
// counts them: the clock is read twice on every run and written once by a repair that gets as
// far; a save makes one write of the line over the old one and then the zero-length cut behind
// it; a file that a save wrote comes in with one read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_command.h"
#include "tests/support/temp_drive.h"

using testing_support::runSimCommand;
using testing_support::TempDrive;

namespace {

struct Step {
    const char* name;
    std::vector<std::string> arguments;  // the drive, the clock time and ESC are added
    int exitStatus;
    long interrupts;
    long reads;
    long writes;
};

}  // namespace

// One drive across the steps, so that each load reads what an earlier save wrote.
TEST(OperationCounts, ClockInterruptsAndFileTransfersPerRun) {
    const Step kSteps[] = {
        {"repair without a file ends on the instructions", {"--rtc", "2094-07-15"}, 0, 2, 0, 0},
        {"valid run creates the file", {"--rtc", "2005-06-15"}, 0, 2, 0, 2},
        {"valid run replaces the line", {"--rtc", "2005-06-16"}, 0, 2, 0, 2},
        {"repair loads the saved line and writes the clock", {"--rtc", "2094-07-15"}, 0, 3, 1, 2},
        {"repair loads the repaired line", {"--rtc", "2094-08-01"}, 0, 3, 1, 2},
        // Month 80 cannot be packed: the run ends before the clock is written.
        {"repair that fails before the clock write", {"--rtc-bytes", "20,94,80,01"}, 255, 2, 1, 0},
        // The save comes after the clock write; a full disk takes part of the line, and the file
        // is cut behind it: both writes still.
        {"repair whose save fails", {"--rtc", "2094-08-02", "--fault", "disk-full"}, 255, 3, 1, 2},
    };
    TempDrive drive;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        std::vector<std::string> arguments = {
            "--drive-c", drive.path().string(), "--rtc-time", "08:30:12", "--keys", "ESC"};
        arguments.insert(arguments.end(), step.arguments.begin(), step.arguments.end());
        arguments.insert(arguments.end(), {"--", "/Q"});
        const testing_support::SimCommandResult result = runSimCommand(arguments);
        ASSERT_FALSE(result.report.is_null()) << result.errorOutput;
        const auto& calls = result.report["calls"];
        EXPECT_EQ(result.exitStatus, step.exitStatus);
        EXPECT_EQ(calls["softwareInterrupt"], step.interrupts);
        EXPECT_EQ(result.report["rtcCalls"].size(), static_cast<std::size_t>(step.interrupts));
        EXPECT_EQ(calls["fileRead"], step.reads);
        EXPECT_EQ(calls["fileWrite"], step.writes);
    }
}

// A repair whose DOS date is refused has written the clock and the file before it fails.
TEST(OperationCounts, RefusedDosDateComesAfterTheClockWriteAndTheSave) {
    TempDrive drive;
    drive.writeStateFile(" 2001 , 1 , 10 , 0 , 0 , 0 \r\n");
    const testing_support::SimCommandResult result =
        runSimCommand({"--drive-c", drive.path().string(), "--rtc", "2094-02-29", "--rtc-time",
                       "08:30:12", "--dos-date", "02-29-2000", "--keys", "ESC", "--", "/Q"});
    ASSERT_FALSE(result.report.is_null()) << result.errorOutput;
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.report["calls"]["softwareInterrupt"], 3);
    EXPECT_EQ(result.report["calls"]["fileRead"], 1);
    EXPECT_EQ(result.report["calls"]["fileWrite"], 2);
    EXPECT_EQ(result.report["calls"]["setSystemDate"], 1);
}
