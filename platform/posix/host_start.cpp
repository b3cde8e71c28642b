#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/host/retrying_io.h"
#include "platform/posix/clock/clock_device.h"
#include "platform/posix/clock/kernel_rtc.h"
#include "platform/posix/clock/rtc_time_scale.h"
#include "platform/posix/clock/system_clock.h"
#include "platform/posix/explanations.h"
#include "platform/posix/files/file_operations.h"
#include "platform/posix/files/state_folder.h"
#include "platform/posix/host.h"
#include "platform/posix/journal_lines.h"
#include "platform/posix/message_text.h"
#include "platform/posix/terminal/keyboard_input.h"
#include "platform/posix/terminal/terminal.h"
#include "state/state_file.h"

namespace posix {

namespace {

HostSettings settings;
int rtcDescriptor = -1;
std::vector<std::string> dryRunWrites;
std::string dryRunStop;
HostOutcome lastCall;
std::string clockWrittenDate;
std::string systemDateWrittenDate;
std::string systemClockFollowed;
bool recordWritten = false;

// A run that ends normally but without a record written (a damaged year and no record, a
// break before the save, a record of a clock that cannot be trusted) did not do its job: under
// systemd the unit then shows as failed.
constexpr int kNoRecordStatus = 1;

void writeToStandardError(const std::string& text) {
    host::writeAll(STDERR_FILENO, text.data(), text.size());
}

// One line of the host's on standard error, with its priority for the journal under systemd; a
// path or value in it cannot send a terminal control sequences.
std::string noteLine(int priority, const std::string& text) {
    const std::string line = "yearkeep: " + escapedForMessage(text) + "\n";
    return settings.journal ? "<" + std::to_string(priority) + ">" + line : line;
}

// A start that cannot go on: the line that says why, and the status of a failed run.
[[noreturn]] void failStart(const std::string& why) {
    writeToStandardError(noteLine(kJournalError, why));
    std::exit(255);
}

// The host's account of a failure, or else what the run's error means, is told only when the
// run ended with a failure; the writes already done whenever it ended early.
void tellNotes(bool failed, bool endedEarly, int runError) {
    std::string text;
    if (failed && lastCall) {
        text += noteLine(kJournalError, accountOf(*lastCall));
    } else if (failed) {
        const std::string cause = runErrorCause(static_cast<ErrorNumber>(runError), recordPath());
        if (!cause.empty()) {
            text += noteLine(kJournalError, cause);
        }
    }
    if (!systemClockFollowed.empty()) {
        text += noteLine(kJournalNotice, systemClockFollowed);
    }
    if (endedEarly && !clockWrittenDate.empty()) {
        std::string done = "the real-time clock was already set to " + clockWrittenDate;
        if (!systemDateWrittenDate.empty()) {
            done += ", and the system clock to " + systemDateWrittenDate;
        }
        text += noteLine(kJournalWarning, done);
    }
    if (settings.dryRun) {
        text += noteLine(kJournalInfo, std::string("dry run: nothing was written") +
                                           (dryRunWrites.empty() && dryRunStop.empty()
                                                ? ", and a real run would write nothing either."
                                                : "; a real run would have:"));
        for (const std::string& what : dryRunWrites) {
            text += noteLine(kJournalInfo, "  " + what);
        }
        if (!dryRunStop.empty()) {
            text += noteLine(kJournalInfo, "  stopped with the same error at: " + dryRunStop);
        }
    }
    writeToStandardError(text);
}

}  // namespace

std::string recordPath() {
    return statePathOf(kStateFileName.data);
}

void startHost(const HostSettings& given) {
    settings = given;
    useJournalPriorities(settings.journal);
    // What the run reads outside the state folder is read, or refused, before anything is
    // written: the clock's time scale, which the system clock and the record follow.
    const ReadingFault scale = loadRtcTimeScale();
    if (scale.any()) {
        failStart(std::string("cannot read ") + kAdjtimePath +
                  " (the clock's time scale): " + readingFaultText(scale, S_IFREG));
    }
    // The record of the system clock's date reads no clock device. The clock is opened for
    // reading: setting it is a matter of privilege, not of the open.
    std::string why;
    if (!settings.record && (rtcDescriptor = openKernelClock(settings.rtcDevice, why)) < 0) {
        failStart(why);
    }
    // A dry run is one layer over the files, the clock and the system date, chosen here once.
    chooseFileOperations(settings.dryRun ? dryRunFileOperations() : realFileOperations());
    chooseSystemClock(settings.dryRun ? dryRunSystemClock() : realSystemClock());
    if (!settings.record) {
        chooseClockDevices();
    }
    // A reader that went away must not end the process before the terminal is restored; a
    // file-size limit is a failed write, reported as one, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    installStopSignals();
    // The record of the system clock's date has no screen and reads no keys: its lines go out
    // plain, and a terminal it runs on (apt gives maintainer scripts a pseudo-terminal) is left
    // exactly as found, with no modes changed and no control sequences written.
    if (!settings.record) {
        takeOverTerminal();
    }
}

const HostSettings& hostSettings() {
    return settings;
}

int rtcDeviceDescriptor() {
    return rtcDescriptor;
}

bool maySetClocks() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return true;  // not known: a real run would tell
    }
    return (data[CAP_SYS_TIME / 32].effective & (1u << (CAP_SYS_TIME % 32))) != 0;
}

void noteDryRunWrite(const std::string& what) {
    dryRunWrites.push_back(what);
}

void noteDryRunStop(const std::string& what) {
    dryRunStop = what;
}

void recordCallOutcome(HostOutcome outcome) {
    lastCall = std::move(outcome);
}

const HostOutcome& lastCallOutcome() {
    return lastCall;
}

void noteClockWritten(const std::string& date) {
    clockWrittenDate = date;
}

void noteSystemDateWritten(const std::string& date) {
    systemDateWrittenDate = date;
}

void noteSystemClockFollowed(const std::string& text) {
    systemClockFollowed = text;
}

void noteRecordWritten() {
    recordWritten = true;
}

[[noreturn]] void endHostProcess(int status, int runError) {
    endOutputLine();
    restoreTerminal();
    // The notes of a failure are for the runs that ended with one; a run without a record has
    // said why on its own lines.
    tellNotes(status != 0, runError != 0, runError);
    std::exit(status == 0 && !recordWritten ? kNoRecordStatus : status);
}

[[noreturn]] void endHostProcessBySignal(int signalNumber) {
    endOutputLine();
    restoreTerminal();
    tellNotes(false, true, 0);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    _exit(128 + signalNumber);
}

}  // namespace posix
