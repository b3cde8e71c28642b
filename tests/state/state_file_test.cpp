#include <gtest/gtest.h>

#include <vector>

#include "state/buffered_file.h"
#include "state/state_line.h"
#include "tests/state/state_run.h"

namespace state_testing {

using testing_support::TempDrive;

namespace {

struct LineRow {
    StateRecord record;
    std::string bytes;
};

const LineRow kWorkedExamples[] = {
    {{2000, 1, 15, 8, 30, 12}, " 2000 , 1 , 15 , 8 , 30 , 12 \r\n"},
    {{-1, 1, 15, 8, 30, 12}, "-1 , 1 , 15 , 8 , 30 , 12 \r\n"},
    {{2021, 12, 31, 23, 59, 59}, " 2021 , 12 , 31 , 23 , 59 , 59 \r\n"},
    {{-32768, -32768, -32768, -32768, -32768, -32768},
     "-32768 ,-32768 ,-32768 ,-32768 ,-32768 ,-32768 \r\n"},
    {{0, 0, 0, 0, 0, 0}, " 0 , 0 , 0 , 0 , 0 , 0 \r\n"},
};

}  // namespace

TEST(SaveState, WritesTheLineByteForByteOverWhateverWasThere) {
    const std::string previousContents[] = {"", std::string(600, 'x') + "\r\n", "1"};
    for (const LineRow& row : kWorkedExamples) {
        for (const std::string& previous : previousContents) {
            TempDrive drive;
            drive.writeStateFile(previous);
            const auto outcome = runStateStep(configOn(drive), [&] { saveState(row.record); });
            EXPECT_EQ(outcome.status, -1) << describe(row.record);
            EXPECT_EQ(drive.stateFile(), row.bytes)
                << describe(row.record) << " over " << previous.size() << " bytes";
        }
    }
}

TEST(SaveState, CreatesTheFileWithTheOneLine) {
    TempDrive drive;
    const auto outcome = runStateStep(configOn(drive), [] { saveState(kFirstExample); });
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(drive.stateFile(), kFirstExampleLine);
    const sim::CallCounts& calls = sim::machine().calls;
    EXPECT_EQ(calls.fileCreate, 1);
    EXPECT_EQ(calls.fileOpen, 2);
    EXPECT_EQ(calls.fileClose, 2);  // the creation's handle, then the written file
    EXPECT_TRUE(sim::machine().openFiles.empty());
}

TEST(SaveState, MakesTwoWritesAndALoadMakesOneRead) {
    TempDrive drive;
    drive.writeStateFile("old");
    StateRecord loaded{};
    long writesOfSave = -1;
    long readsBeforeLoad = -1;
    const auto outcome = runStateStep(configOn(drive), [&] {
        saveState(kFirstExample);
        writesOfSave = sim::machine().calls.fileWrite;
        readsBeforeLoad = sim::machine().calls.fileRead;
        openStateForReading();
        EXPECT_TRUE(loadOpenedState(loaded));
        closeAllFiles();
    });
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(writesOfSave, 2);
    EXPECT_EQ(readsBeforeLoad, 0);
    EXPECT_EQ(sim::machine().calls.fileRead, 1);
    EXPECT_EQ(sim::machine().calls.fileDeviceInfo, 2);  // after each open
    EXPECT_EQ(sim::machine().calls.driveCheck, 2);      // before each open
    EXPECT_TRUE(sim::machine().openFiles.empty());
    EXPECT_EQ(describe(loaded), describe(kFirstExample));
}

namespace {

// Place i of run v holds v + i * 10923 (wrapping), so that over the whole range each place
// meets each value once.
StateRecord recordForRun(int32_t v) {
    const auto place = [v](int32_t index) {
        return static_cast<int16_t>(static_cast<uint16_t>(v + index * 10923));
    };
    return StateRecord{place(0), place(1), place(2), place(3), place(4), place(5)};
}

std::string integerTextOf(int16_t value) {
    const int32_t wide = value;
    return (wide < 0 ? "-" : " ") + std::to_string(wide < 0 ? -wide : wide);
}

std::string expectedLine(const StateRecord& r) {
    return integerTextOf(r.year) + " ," + integerTextOf(r.month) + " ," + integerTextOf(r.day) +
           " ," + integerTextOf(r.hour) + " ," + integerTextOf(r.minute) + " ," +
           integerTextOf(r.second) + " \r\n";
}

}  // namespace

// The whole range goes through the line's writer and the item reader in the file's buffer;
// the platform is not involved, so that all 65536 runs take moments.
TEST(StateLine, WritesAndReadsBackEveryValueInEveryPlace) {
    long mismatches = 0;
    std::string firstMismatch;
    const auto outcome = runStateStep(testing_support::pinnedConfig(), [&] {
        for (int32_t v = -32768; v <= 32767; ++v) {
            const StateRecord written = recordForRun(v);
            BufferedFile file{};
            file.handle = -1;  // any platform call would fail
            file.direction = FileDirection::writing;
            putStateLine(file, written);
            const std::string line(reinterpret_cast<const char*>(file.buffer), file.byteCount);
            file.direction = FileDirection::reading;
            const StateRecord read = readStateItems(file);
            if ((line != expectedLine(written) || !state_testing::sameRecord(read, written)) &&
                mismatches++ == 0) {
                firstMismatch =
                    describe(written) + " written as " + line + " read as " + describe(read);
            }
        }
    });
    EXPECT_EQ(outcome.status, -1) << outcome.reported;
    EXPECT_EQ(mismatches, 0) << firstMismatch;
}

// Through the simulated drive: every 97th run of the range, and its ends.
TEST(SaveState, LoadReadsBackWhatItWrote) {
    TempDrive drive;
    long mismatches = 0;
    std::string firstMismatch;
    std::vector<int32_t> runs;
    for (int32_t v = -32768; v <= 32767; v += 97) {
        runs.push_back(v);
    }
    runs.push_back(32767);
    const auto outcome = runStateStep(configOn(drive), [&] {
        for (const int32_t v : runs) {
            const StateRecord written = recordForRun(v);
            saveState(written);
            openStateForReading();
            StateRecord read{};
            if ((!loadOpenedState(read) || !state_testing::sameRecord(read, written)) &&
                mismatches++ == 0) {
                firstMismatch = describe(written) + " read as " + describe(read);
            }
            closeAllFiles();
        }
    });
    EXPECT_EQ(outcome.status, -1) << outcome.reported;
    EXPECT_EQ(mismatches, 0) << firstMismatch;
}

// The state file's line never fills the buffer, but a full buffer goes out as it fills, over
// the old content; the one cut comes at the close, behind the last byte.
TEST(BufferedFile, WritesOutAFullBufferAndCutsOnlyAtTheClose) {
    TempDrive drive;
    drive.writeStateFile(std::string(2000, 'o'));
    std::string expected;
    const auto outcome = runStateStep(configOn(drive), [&] {
        BufferedFile& file = openBufferedFileForWriting(StatePath);
        for (int i = 0; i < 1100; ++i) {
            const auto byte = static_cast<uint8_t>('a' + i % 26);
            putBufferedByte(file, byte);
            expected.push_back(static_cast<char>(byte));
        }
        EXPECT_EQ(sim::machine().calls.fileWrite, 2);  // two full buffers, no cut yet
        closeAllFiles();
    });
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(sim::machine().calls.fileWrite, 4);
    EXPECT_EQ(drive.stateFile(), expected);
}

}  // namespace state_testing
