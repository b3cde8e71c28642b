#include <gtest/gtest.h>

#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_run.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_drive.h"

using testing_support::pinnedConfig;
using testing_support::TempDrive;

namespace {

sim::SimConfig repairConfig(const TempDrive& drive) {
    sim::SimConfig config = pinnedConfig();
    config.rtcBytes = {0x20, 0x94, 0x01, 0x15, 0x08, 0x30, 0x12};
    config.dosDate = SystemDate{2094, 1, 15};
    config.driveC = drive.path();
    config.commandTail = " /Q";
    return config;
}

// The quiet run up to the repair: the quiet test, the two title pieces, the two clock reads,
// the DOS date capture and the year check.
constexpr long kQuietChecksBeforeRepair = 1 + 2 + 2 + 1 + 1;

}  // namespace

TEST(RepairBreakChecks, OneBeforeEveryCallIntoAnotherSubsystem) {
    TempDrive drive;
    drive.writeStateFile(" 2000 , 12 , 28 , 19 , 5 , 0 \r\n");
    const sim::SimResult result = sim::runSimulated(repairConfig(drive));
    ASSERT_EQ(result.exitStatus, 0);
    // The guarded open, the rest of the load, the close, the inference, the clock write, the
    // save, the rendering and the printing of the change line, the DOS date adjustment, the
    // fresh DOS date, and the program label and the five pieces that follow it on the DOS line.
    const long repair = 1 + 1 + 1 + 1 + 1 + 1 + 2 + 1 + 1 + 6;
    EXPECT_EQ(result.calls.checkBreak, kQuietChecksBeforeRepair + repair);
}

TEST(RepairBreakChecks, MissingFilePathChecksAroundTheWaitButNotInsideIt) {
    TempDrive drive;
    sim::SimConfig config = repairConfig(drive);
    config.keys = sim::parseKeyList("a,b,F1,ESC").keys;
    const sim::SimResult result = sim::runSimulated(config);
    ASSERT_EQ(result.exitStatus, 0);
    // The guarded open, then the missing-file path: the close, the four pieces of its first
    // line, the three numbered lines, the prompt, the three checks of the wait and the empty
    // line.
    const long missingPath = 1 + 1 + 4 + 3 + 1 + 3 + 1;
    EXPECT_EQ(result.calls.checkBreak, kQuietChecksBeforeRepair + missingPath);
    EXPECT_GT(result.calls.keyWaiting, 4) << "the wait polls many times between its checks";
}

TEST(RepairPath, CarriesTheYearForwardAcrossBoots) {
    // Boots over one drive C: from 2019 into 2023. Every clock after the first shows the
    // damaged year 2094; the month advances as the real one would.
    struct Boot {
        uint8_t month;
        int year;  // the year the run must leave in the clock and the record
    };
    const Boot boots[] = {{0x03, 2020}, {0x08, 2020}, {0x01, 2021}, {0x06, 2021}, {0x11, 2021},
                          {0x02, 2022}, {0x07, 2022}, {0x12, 2022}, {0x04, 2023}};
    TempDrive drive;
    sim::SimConfig first = repairConfig(drive);
    first.rtcBytes = {0x20, 0x19, 0x11, 0x20, 0x08, 0x30, 0x12};
    first.dosDate = SystemDate{2019, 11, 20};
    ASSERT_EQ(sim::runSimulated(first).stateFile, " 2019 , 11 , 20 , 8 , 30 , 12 \r\n");

    for (const Boot& boot : boots) {
        sim::SimConfig config = repairConfig(drive);
        config.rtcBytes = {0x20, 0x94, boot.month, 0x10, 0x08, 0x30, 0x12};
        config.dosDate = SystemDate{2094, int16_t((boot.month >> 4) * 10 + (boot.month & 15)), 10};
        const sim::SimResult result = sim::runSimulated(config);
        const int month = (boot.month >> 4) * 10 + (boot.month & 15);
        SCOPED_TRACE("boot in month " + std::to_string(month));
        ASSERT_EQ(result.exitStatus, 0);
        const std::string yearText = std::to_string(boot.year);
        EXPECT_EQ(result.stateFile,
                  " " + yearText + " , " + std::to_string(month) + " , 10 , 8 , 30 , 12 \r\n");
        EXPECT_EQ(result.rtcBytes[0], 0x20);
        EXPECT_EQ(result.rtcBytes[1], ((boot.year % 100) / 10) * 16 + boot.year % 10);
        EXPECT_EQ(result.dosDate.year, boot.year);
    }
}
