#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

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

TEST(RepairDosDate, WhereSettingTheDateWritesTheClockDosTakesTheRepairedDate) {
    // On a DOS whose clock driver writes every date it accepts into the clock, the DOS date set
    // after the repair must carry the repaired clock's month and day, or it takes the repair
    // back out of the clock. Each row: the clock bytes, the DOS date at boot, the record; the
    // DOS line; the clock's date and DOS's afterwards.
    struct Row {
        std::string name;
        std::array<uint8_t, 4> clock;  // century, year, month, day
        SystemDate dosAtBoot;
        std::string record;
        std::string dosLine;  // empty: none
        std::array<uint8_t, 4> clockAfter;
        SystemDate dosAfter;
    };
    const std::string record2024 = " 2024 , 1 , 10 , 8 , 0 , 0 \r\n";
    const std::string record2000 = " 2000 , 12 , 28 , 19 , 5 , 0 \r\n";
    const Row rows[] = {
        {"DOS clamped an impossible 29 February: the leap day of the repaired year",
         {0x20, 0x94, 0x02, 0x29},
         {2094, 2, 28},
         record2024,
         "YEARKEEP.EXE: DOS date changed from 02-28-2094 to 02-29-2024 [MM-DD-YYYY]",
         {0x20, 0x24, 0x02, 0x29},
         {2024, 2, 29}},
        {"DOS could not hold the clock's year and began at 1 January 1980",
         {0xFF, 0xFF, 0x01, 0x15},
         {1980, 1, 1},
         record2000,
         "YEARKEEP.EXE: DOS date changed from 01-01-1980 to 01-15-2001 [MM-DD-YYYY]",
         {0x20, 0x01, 0x01, 0x15},
         {2001, 1, 15}},
        {"DOS already shows the repaired year on another day",
         {0x20, 0x94, 0x01, 0x15},
         {2001, 1, 14},
         record2000,
         "YEARKEEP.EXE: DOS date changed from 01-14-2001 to 01-15-2001 [MM-DD-YYYY]",
         {0x20, 0x01, 0x01, 0x15},
         {2001, 1, 15}},
        // Every other case is the repair as it always was.
        {"an ordinary boot: DOS took its date from the clock",
         {0x20, 0x94, 0x01, 0x15},
         {2094, 1, 15},
         record2000,
         "YEARKEEP.EXE: DOS date changed from 01-15-2094 to 01-15-2001 [MM-DD-YYYY]",
         {0x20, 0x01, 0x01, 0x15},
         {2001, 1, 15}},
        {"DOS already right",
         {0x20, 0x94, 0x01, 0x15},
         {2001, 1, 15},
         record2000,
         "",
         {0x20, 0x01, 0x01, 0x15},
         {2001, 1, 15}},
        {"29 February is no day of the repaired year: DOS's own day, which DOS writes",
         {0x20, 0x94, 0x02, 0x29},
         {2094, 2, 28},
         " 2023 , 1 , 10 , 8 , 0 , 0 \r\n",
         "YEARKEEP.EXE: DOS date changed from 02-28-2094 to 02-28-2023 [MM-DD-YYYY]",
         {0x20, 0x23, 0x02, 0x28},
         {2023, 2, 28}},
        {"a month 0 from a damaged clock is no date",
         {0x20, 0x94, 0x00, 0x15},
         {1980, 1, 1},
         " 2001 , 1 , 10 , 8 , 0 , 0 \r\n",
         "YEARKEEP.EXE: DOS date changed from 01-01-1980 to 01-01-2001 [MM-DD-YYYY]",
         {0x20, 0x01, 0x01, 0x01},
         {2001, 1, 1}},
    };
    for (const Row& row : rows) {
        TempDrive drive;
        drive.writeStateFile(row.record);
        sim::SimConfig config = testing_support::redirectedConfig(repairConfig(drive));
        config.dosDateWritesClock = true;
        config.rtcBytes = {row.clock[0], row.clock[1], row.clock[2], row.clock[3],
                           0x08,         0x30,         0x12};
        config.dosDate = row.dosAtBoot;
        const sim::SimResult result = sim::runSimulated(config);
        SCOPED_TRACE(row.name);
        ASSERT_EQ(result.exitStatus, 0);
        const std::string out = result.stdoutBytes;
        const std::size_t dosLine = out.find("YEARKEEP.EXE: DOS");
        EXPECT_EQ(dosLine == std::string::npos ? "" : out.substr(dosLine, out.size() - dosLine - 2),
                  row.dosLine);
        EXPECT_EQ(std::vector<uint8_t>(result.rtcBytes.begin(), result.rtcBytes.begin() + 4),
                  std::vector<uint8_t>(row.clockAfter.begin(), row.clockAfter.end()));
        EXPECT_EQ(result.dosDate.year, row.dosAfter.year);
        EXPECT_EQ(result.dosDate.month, row.dosAfter.month);
        EXPECT_EQ(result.dosDate.day, row.dosAfter.day);
    }
}

TEST(RepairDosDate, ADosApartFromTheClockKeepsTheCapturedMonthAndDay) {
    // The simulated PC's own DOS keeps its date apart from the clock: the DOS date set cannot
    // undo the repair, and DOS keeps its month and day.
    TempDrive drive;
    drive.writeStateFile(" 2024 , 1 , 10 , 8 , 0 , 0 \r\n");
    sim::SimConfig config = testing_support::redirectedConfig(repairConfig(drive));
    config.rtcBytes = {0x20, 0x94, 0x02, 0x29, 0x08, 0x30, 0x12};
    config.dosDate = SystemDate{2094, 2, 28};
    const sim::SimResult result = sim::runSimulated(config);
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.stdoutBytes.find(
                  "YEARKEEP.EXE: DOS date changed from 02-28-2094 to 02-28-2024 [MM-DD-YYYY]"),
              std::string::npos)
        << result.stdoutBytes;
    EXPECT_EQ(result.rtcBytes[3], 0x29);
    ASSERT_EQ(result.dosDateSets.size(), 1u);
    EXPECT_EQ(result.calls.getSystemDate, 2) << "the capture and the DOS line, nothing more";
}
