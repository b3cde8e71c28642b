// Each failure of a file operation, reached through the simulated drive's faults: the error
// that ends the run, and what stays on disk.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "state/buffered_file.h"
#include "state/file_failure_numbers.h"
#include "tests/state/state_run.h"

namespace state_testing {

using sim::FaultKind;
using testing_support::TempDrive;

namespace {

// The high byte is the major version and the low byte the minor one: 0x02 and 0x0A give 2.10, and
// 0x06 and 0x16 on the next line give 6.22.
constexpr uint16_t kDos210 = 0x020A;  // no extended error information
constexpr uint16_t kDos622 = 0x0616;

// At 53 bytes this is longer than the 31 bytes a save of the first example writes, so a save that
// did not cut the file would leave part of this tail behind and the comparison would show it.
const std::string kOldLine = "-1 , 2 , 3 , 4 , 5 , 6 , and an older, longer tail \r\n";
// Absent and empty are different results here: "second open fails" expects "", a file that was
// created but holds nothing, while "creation denied" expects no file.
const std::optional<std::string> kNoFile = std::nullopt;

// One save: the faults set on the drive, the file before and after, and the error expected. The
// version stands last with a default, so a row names it only where the lack of extended error
// information changes the result.
struct SaveFailureRow {
    const char* name;
    std::set<FaultKind> faults;
    std::optional<std::string> before;
    ErrorNumber error;  // 0: the save succeeds
    std::optional<std::string> after;
    uint16_t dosVersion = kDos622;
};

// A fault counts only when the save reaches its operation: a full directory matters when the file
// has to be created, not when it exists. An error does not imply an unchanged file either. With
// the disk full, the first 15 bytes of the new line remain, " 2000 , 1 , 15 ", and the old tail is
// gone. A failed seek or close at the end comes after the new line was written, so that line stays
// whole.
const SaveFailureRow kSaveRows[] = {
    {"read-only file", {FaultKind::readOnly}, kOldLine, kErrorPathFileAccess, kOldLine},
    {"read-only, no file yet", {FaultKind::readOnly}, kNoFile, 0, kFirstExampleLine},
    {"sharing violation", {FaultKind::sharing}, kOldLine, kErrorPermissionDenied, kOldLine},
    {"lock violation", {FaultKind::lock}, kOldLine, kErrorPermissionDenied, kOldLine},
    {"sharing, no extended error",
     {FaultKind::sharing},
     kOldLine,
     kErrorPathFileAccess,
     kOldLine,
     kDos210},
    {"sharing, no file yet", {FaultKind::sharing}, kNoFile, 0, kFirstExampleLine},
    {"path not found", {FaultKind::pathNotFound}, kOldLine, kErrorPathNotFound, kOldLine},
    {"too many open files", {FaultKind::noHandles}, kOldLine, kErrorTooManyFiles, kOldLine},
    {"open fails otherwise", {FaultKind::openFails}, kOldLine, kErrorTooManyFiles, kOldLine},
    {"directory full", {FaultKind::dirFull}, kNoFile, kErrorTooManyFiles, kNoFile},
    {"directory full, file exists", {FaultKind::dirFull}, kOldLine, 0, kFirstExampleLine},
    {"creation denied", {FaultKind::createDenied}, kNoFile, kErrorPathFileAccess, kNoFile},
    {"creation denied, no extended error",
     {FaultKind::createDenied},
     kNoFile,
     kErrorTooManyFiles,
     kNoFile,
     kDos210},
    {"creation loses the file", {FaultKind::createLost}, kNoFile, kErrorFileNotFound, kNoFile},
    {"second open fails", {FaultKind::secondOpenFails}, kNoFile, kErrorFileNotFound, ""},
    {"disk full", {FaultKind::diskFull}, kOldLine, kErrorDiskFull, kFirstExampleLine.substr(0, 15)},
    // The new line goes over the old one before the file is cut, so a refused write leaves the
    // old line whole.
    {"write refused", {FaultKind::writeRefused}, kOldLine, kErrorPathFileAccess, kOldLine},
    {"write refused, no file yet", {FaultKind::writeRefused}, kNoFile, kErrorPathFileAccess, ""},
    {"write-protected", {FaultKind::writeProtected}, kOldLine, kErrorPermissionDenied, kOldLine},
    {"write-protected, no file yet",
     {FaultKind::writeProtected},
     kNoFile,
     kErrorPermissionDenied,
     kNoFile},
    {"write fault", {FaultKind::writeFault}, kOldLine, kErrorDeviceFault, kOldLine},
    {"not ready", {FaultKind::notReady}, kOldLine, kErrorDiskNotReady, kOldLine},
    {"unknown media", {FaultKind::badMedia}, kOldLine, kErrorDiskMedia, kOldLine},
    {"unknown unit", {FaultKind::noUnit}, kOldLine, kErrorDeviceUnavailable, kOldLine},
    {"other hardware fault", {FaultKind::deviceError}, kOldLine, kErrorDeviceIo, kOldLine},
    {"seek fails at the close",
     {FaultKind::seekFails},
     kOldLine,
     kErrorBadRecordNumber,
     kFirstExampleLine},
    {"close refused", {FaultKind::closeFails}, kOldLine, kErrorPathFileAccess, kFirstExampleLine},
    {"close refused, new file",
     {FaultKind::closeFails},
     kNoFile,
     kErrorPathFileAccess,
     kFirstExampleLine},
    {"read faults leave a save alone",
     {FaultKind::readFails, FaultKind::readSharing},
     kOldLine,
     0,
     kFirstExampleLine},
};

// There is no column for the file afterwards, because a load must leave it exactly as it was,
// whatever the error.
struct LoadFailureRow {
    const char* name;
    std::set<FaultKind> faults;
    std::optional<std::string> file;
    ErrorNumber error;  // 0: the load reads the record
    bool inOpen;        // the failure comes from the open, which the repair path guards
    uint16_t dosVersion = kDos622;
};

// A failed length query counts as a failure after the open, so the repair path does not cover it.
// The last row sets nine write and creation faults together, and a load must succeed in spite of
// them.
const LoadFailureRow kLoadRows[] = {
    {"no file", {}, kNoFile, kErrorFileNotFound, true},
    {"path not found", {FaultKind::pathNotFound}, kFirstExampleLine, kErrorPathNotFound, true},
    {"too many open files", {FaultKind::noHandles}, kFirstExampleLine, kErrorTooManyFiles, true},
    {"sharing violation", {FaultKind::sharing}, kFirstExampleLine, kErrorPermissionDenied, true},
    {"lock violation", {FaultKind::lock}, kFirstExampleLine, kErrorPermissionDenied, true},
    {"sharing, no extended error",
     {FaultKind::sharing},
     kFirstExampleLine,
     kErrorPathFileAccess,
     true,
     kDos210},
    {"open fails otherwise", {FaultKind::openFails}, kFirstExampleLine, kErrorTooManyFiles, true},
    {"not ready", {FaultKind::notReady}, kFirstExampleLine, kErrorDiskNotReady, true},
    {"unknown media", {FaultKind::badMedia}, kFirstExampleLine, kErrorDiskMedia, true},
    {"unknown unit", {FaultKind::noUnit}, kFirstExampleLine, kErrorDeviceUnavailable, true},
    {"other hardware fault", {FaultKind::deviceError}, kFirstExampleLine, kErrorDeviceIo, true},
    {"seek fails in the length query",
     {FaultKind::seekFails},
     kFirstExampleLine,
     kErrorBadRecordNumber,
     false},
    {"read refused", {FaultKind::readFails}, kFirstExampleLine, kErrorPathFileAccess, false},
    {"read sharing violation",
     {FaultKind::readSharing},
     kFirstExampleLine,
     kErrorPermissionDenied,
     false},
    {"close refused", {FaultKind::closeFails}, kFirstExampleLine, kErrorPathFileAccess, false},
    {"write faults leave a load alone",
     {FaultKind::readOnly, FaultKind::writeProtected, FaultKind::writeFault, FaultKind::diskFull,
      FaultKind::writeRefused, FaultKind::dirFull, FaultKind::createDenied, FaultKind::createLost,
      FaultKind::secondOpenFails},
     kFirstExampleLine,
     0,
     false},
};

// A drive C: holding the file (none without one), with the faults, under the DOS version.
sim::SimConfig faultedDrive(const TempDrive& drive, const std::optional<std::string>& file,
                            const std::set<FaultKind>& faults, uint16_t dosVersion) {
    // This asks whether there is a file, not whether it has content: an empty string still writes
    // an empty file.
    if (file) {
        drive.writeStateFile(*file);
    }
    sim::SimConfig config = configOn(drive);
    config.faults = faults;
    config.dosVersion = dosVersion;
    return config;
}

// The step returned, for a row without an error, or the run ended with the row's one report.
void expectEndedAsTheRowSays(const StepOutcome& outcome, ErrorNumber error) {
    // A status of -1 means that the step returned; a run ended by an error gives 255.
    if (error == 0) {
        EXPECT_EQ(outcome.status, -1) << outcome.reported;
    } else {
        EXPECT_EQ(outcome.status, 255);
        EXPECT_EQ(outcome.error, error);
        EXPECT_EQ(outcome.reported, errorMessage(error));
    }
    // Empty output also counts as well formed, so in an error row it is the message comparison
    // above that demands a report. This check adds that nothing else was printed.
    EXPECT_TRUE(outcome.wellFormedReport) << sim::machine().stdoutBytes;
}

// Asks the simulated machine for host files and the core for its buffered file, since either could
// be left open without the other. It judges the latest run, so call it before the next one starts.
void expectNothingLeftOpen() {
    EXPECT_TRUE(sim::machine().openFiles.empty()) << "a host file is still open";
    EXPECT_EQ(openBufferedFile(), nullptr) << "the core still holds a file";
}

// The handler takes no arguments and does not return, so this flag is how the test learns that it
// ran.
bool missingPathTaken = false;

// The repair path's handler: the failed open means the state is missing.
[[noreturn]] void onMissingState() {
    // Set first, because control does not come back from endProgram.
    missingPathTaken = true;
    closeAllFiles();
    endProgram();
}

}  // namespace

TEST(SaveStateFailure, RaisesItsErrorAndLeavesTheFileAsItWas) {
    for (const SaveFailureRow& row : kSaveRows) {
        SCOPED_TRACE(row.name);
        TempDrive drive;
        const sim::SimConfig config = faultedDrive(drive, row.before, row.faults, row.dosVersion);
        const auto outcome = runStateStep(config, [] { saveState(kFirstExample); });
        expectEndedAsTheRowSays(outcome, row.error);
        // Both sides are optionals, so a missing file and an empty one do not pass for each other.
        EXPECT_EQ(drive.stateFile(), row.after);
        expectNothingLeftOpen();
    }
}

TEST(SaveStateFailure, WithoutDriveCIsDeviceUnavailable) {
    TempDrive drive;
    sim::SimConfig config = configOn(drive);
    config.driveC.reset();
    const auto outcome = runStateStep(config, [] { saveState(kFirstExample); });
    EXPECT_EQ(outcome.error, kErrorDeviceUnavailable);
    EXPECT_EQ(outcome.reported, "Device unavailable");
    // The drive is checked before the open, so a missing drive has to stop the save before it
    // tries to open the file.
    EXPECT_EQ(sim::machine().calls.fileOpen, 0);
    EXPECT_EQ(drive.stateFile(), kNoFile);
}

TEST(LoadStateFailure, RaisesItsErrorAndNeverChangesTheFile) {
    for (const LoadFailureRow& row : kLoadRows) {
        SCOPED_TRACE(row.name);
        TempDrive drive;
        const sim::SimConfig config = faultedDrive(drive, row.file, row.faults, row.dosVersion);
        StateRecord record{};
        // When the load fails, the run ends inside this step and closeAllFiles here is not
        // reached. The check for open files below then shows that ending the run released the
        // file.
        const auto outcome = runStateStep(config, [&] {
            openStateForReading();
            EXPECT_TRUE(loadOpenedState(record));
            closeAllFiles();
        });
        expectEndedAsTheRowSays(outcome, row.error);
        if (row.error == 0) {
            EXPECT_EQ(describe(record), describe(kFirstExample));
        }
        EXPECT_EQ(drive.stateFile(), row.file);
        expectNothingLeftOpen();
    }
}

TEST(LoadStateFailure, EveryFailedOpenUnderTheTrapMeansMissing) {
    std::vector<LoadFailureRow> rows;
    for (const LoadFailureRow& row : kLoadRows) {
        // Rows that fail later would get past the open and run into the ADD_FAILURE below.
        if (row.inOpen) {
            rows.push_back(row);
        }
    }
    // A missing drive is a matter of configuration and not a fault, so this row has an empty fault
    // set and gets its drive removed in the loop.
    rows.push_back({"no drive C:", {}, kFirstExampleLine, kErrorDeviceUnavailable, true});
    for (const LoadFailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDrive drive;
        sim::SimConfig config = faultedDrive(drive, row.file, row.faults, row.dosVersion);
        // "unknown unit" expects the same error but carries a fault, so the empty set is what
        // singles out the added row.
        if (row.error == kErrorDeviceUnavailable && row.faults.empty()) {
            config.driveC.reset();
        }
        // Cleared for each row, or a handler that ran for an earlier row would hide one that did
        // not run for this row.
        missingPathTaken = false;
        const auto outcome = runStateStep(config, [] {
            // The trap covers the open alone. A failed open goes to the handler, which ends the
            // run, so the statements after the open are reached only if it succeeded.
            armErrorTrap(onMissingState);
            openStateForReading();
            disarmErrorTrap();
            ADD_FAILURE() << "the open succeeded";
        });
        EXPECT_TRUE(missingPathTaken);
        // Status 0 and not 255: the handler ended the program normally, and the error was not what
        // ended it.
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(sim::machine().stdoutBytes, "") << "nothing is reported";
        expectNothingLeftOpen();
    }
}

TEST(CriticalErrors, EachConditionRaisesItsNumber) {
    // The numbers are written out, so a changed constant shows up here. Calling the mapping
    // directly also reaches 24 and 27, for which the tables above have no row.
    const std::pair<FileFailure, ErrorNumber> rows[] = {
        {FileFailure::criticalWriteProtected, 70}, {FileFailure::criticalNotReady, 71},
        {FileFailure::criticalUnknownMedia, 72},   {FileFailure::criticalUnknownUnit, 68},
        {FileFailure::criticalWriteFault, 25},     {FileFailure::criticalOther, 57},
        {FileFailure::criticalDeviceNotReady, 24}, {FileFailure::criticalOutOfPaper, 27},
    };
    for (const auto& [failure, number] : rows) {
        EXPECT_EQ(criticalErrorNumber(failure), number) << static_cast<int>(failure);
    }
}

}  // namespace state_testing
