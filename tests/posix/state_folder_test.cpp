// What a save does to the state folder beyond the record's bytes: the file's other names, mode
// and owner, a file-size limit, what stands at the record's name when it is not a plain file,
// and what a run that died in a save left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/posix/state_folder_fixture.h"
#include "tests/posix/yearkeep_process.h"

namespace posix_testing {
namespace {

constexpr const char* kNewLine = " 2005 , 6 , 15 , 8 , 30 , 12 \r\n";

mode_t modeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A process number that no process has now: a child's, after it has ended.
pid_t endedProcess() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

class StateFolder : public posix_testing::StateFolderTest {
  protected:
    RunOutcome run(YearkeepRun given = YearkeepRun{}) {
        given.arguments.insert(given.arguments.begin(), {"--state-dir", stateDir(), "/Q"});
        return posix_testing::runYearkeep(folder.path(), given);
    }
    static YearkeepRun repairOf2094() {
        YearkeepRun given;
        given.clocks.rtcTime = "2094-01-15 08:30:12";
        given.clocks.now = kJanuary2094;
        return given;
    }
};

TEST_F(StateFolder, ReplacesTheRecordWithoutWritingThroughItsOtherNames) {
    writeFileBytes(statePath(), kRecord2020);
    const std::string otherName = folder / "other-name";
    ASSERT_EQ(link(statePath().c_str(), otherName.c_str()), 0);
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(readFileBytes(statePath()), kNewLine);
    EXPECT_EQ(readFileBytes(otherName), kRecord2020);
}

TEST_F(StateFolder, KeepsTheRecordsModeAndOwner) {
    for (const mode_t mode : {0600, 0640, 0664}) {
        writeFileBytes(statePath(), kRecord2020);
        ASSERT_EQ(chmod(statePath().c_str(), mode), 0);
        EXPECT_EQ(run().status, 0) << std::oct << mode;
        EXPECT_EQ(modeOf(statePath()), mode) << std::oct << mode;
    }
    if (getuid() == 0) {
        ASSERT_EQ(chown(statePath().c_str(), 65534, 65534), 0);
        EXPECT_EQ(run().status, 0);
        struct stat status {};
        ASSERT_EQ(stat(statePath().c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 65534u);
        EXPECT_EQ(status.st_gid, 65534u);
    }
    // A new record is an ordinary file of the user.
    unlink(statePath().c_str());
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(modeOf(statePath()), 0644 & ~mask);
}

TEST_F(StateFolder, ReportsAFileSizeLimitAsAFullDiskAndKeepsTheRecord) {
    writeFileBytes(statePath(), kRecord2020);
    YearkeepRun given;
    given.wrapper = {"/bin/sh", "-c", "ulimit -f 0 && exec \"$@\"", "sh"};
    const RunOutcome outcome = run(given);
    EXPECT_EQ(outcome.status, 255) << outcome.errors;
    EXPECT_TRUE(contains(outcome.output, "yearkeep: Disk full\r\n")) << outcome.output;
    EXPECT_TRUE(contains(outcome.errors, "writing: the file would grow past the largest file"))
        << outcome.errors;
    EXPECT_EQ(readFileBytes(statePath()), kRecord2020);
}

TEST_F(StateFolder, NeverOpensWhatIsNotAPlainFile) {
    if (access(kStrace, X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    struct NodeCase {
        const char* name;
        mode_t type;
    };
    const NodeCase cases[] = {{"a named pipe", S_IFIFO}, {"a device", S_IFCHR}};
    for (const NodeCase& c : cases) {
        unlink(statePath().c_str());
        if (mknod(statePath().c_str(), c.type | 0666, makedev(1, 3)) != 0) {
            continue;  // a device node may not be made here
        }
        for (const bool repair : {false, true}) {
            const std::string trace = folder / "trace";
            YearkeepRun given = repair ? repairOf2094() : YearkeepRun{};
            given.wrapper = {kStrace, "-qq", "-e", "trace=open,openat,openat2", "-o", trace};
            const RunOutcome outcome = run(given);
            // Writing is refused; reading finds no record, which leaves the year unrepaired.
            EXPECT_EQ(outcome.status, repair ? 1 : 255) << c.name;
            EXPECT_TRUE(contains(outcome.output, repair ? ": no record, year not repaired."
                                                        : "yearkeep: Path/File access error\r\n"))
                << c.name << ": " << outcome.output;
            EXPECT_FALSE(contains(readFileBytes(trace), "\"YEARKEEP.DAT\""))
                << c.name << ": " << readFileBytes(trace);
        }
    }
}

TEST_F(StateFolder, RemovesWhatADeadRunLeftAndNeverReadsIt) {
    // What a run that died during a save leaves, and what one that is still saving has.
    const std::string leftBehind =
        stateDir() + "/.YEARKEEP.DAT." + std::to_string(endedProcess()) + ".0";
    const std::string stillWritten =
        stateDir() + "/.YEARKEEP.DAT." + std::to_string(getpid()) + ".0";
    writeFileBytes(leftBehind, " 2010 , 6 , 1 , 0 , 0 , 0 \r\n");
    writeFileBytes(stillWritten, " 2010 , 6 , 1 , 0 , 0 , 0 \r\n");

    // Without the record the run finds no record, whatever lies beside it.
    const RunOutcome missing = run(repairOf2094());
    EXPECT_EQ(missing.status, 1) << missing.errors;
    EXPECT_TRUE(contains(missing.output, ": no record, year not repaired.")) << missing.output;
    EXPECT_EQ(missing.clockLog, "");

    // The repair goes by the record, and its save removes only what was left behind.
    writeFileBytes(statePath(), kRecord2020);
    const RunOutcome repair = run(repairOf2094());
    EXPECT_EQ(repair.status, 0) << repair.errors;
    EXPECT_TRUE(contains(repair.output, "RTC date changed from  1/15/2094 to  1/15/2021"))
        << repair.output;
    EXPECT_FALSE(fileExists(leftBehind));
    EXPECT_TRUE(fileExists(stillWritten));
}

// A PC whose clock stood in 2094 stamps the record and its folder with that year; the repair reads
// them as any other (a 32-bit build without a 64-bit time_t could not examine them).
TEST_F(StateFolder, RepairsFromARecordStampedWithTheDamagedYear) {
    writeFileBytes(statePath(), kRecord2020);
    const timespec in2094[2] = {{kJanuary2094, 0}, {kJanuary2094, 0}};
    for (const std::string& path : {statePath(), stateDir()}) {
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), in2094, 0), 0) << path;
    }
    const RunOutcome repair = run(repairOf2094());
    EXPECT_EQ(repair.status, 0) << repair.errors;
    EXPECT_TRUE(contains(repair.output, "RTC date changed from  1/15/2094 to  1/15/2021"))
        << repair.output;
    EXPECT_EQ(readFileBytes(statePath()), " 2021 , 1 , 15 , 8 , 30 , 12 \r\n");
}

}  // namespace
}  // namespace posix_testing
