#pragma once
// The Linux host under the program: what the front end hands over, the start, and the notes
// that the host tells on standard error when the process ends.
#include <string>

#include "platform/build_valid_years.h"
#include "platform/posix/host_failure.h"

namespace posix {

constexpr const char* kDefaultStateDir = "/var/lib/yearkeep";
constexpr const char* kDefaultRtcDevice = "/dev/rtc0";
// The kernel keeps dates from 1970; the clock's century byte and the program's four-digit
// fields end the window with 2099.
constexpr YearWindow kSettableYears{1970, 2099};

struct HostSettings {
    std::string stateDir = kDefaultStateDir;  // the folder that is drive C:
    std::string rtcDevice = kDefaultRtcDevice;
    bool dryRun = false;   // read everything, write nothing, tell what would be written
    bool record = false;   // record the system clock's date instead of checking the clock
    bool verbose = false;  // the error report also names the code address of the failing step
    bool journal = false;  // lines carry the journal's priority prefixes ("<3>")
    YearWindow validYears = kBuildValidYears;  // the window when the tail sets none
    std::string commandTail;  // as the operating system would hand it over, without the CR
};

// Opens the clock device (not for a record of the system clock's date), then takes over the
// signals and the terminal. A clock device that cannot be opened ends the process at once with
// a message and status 255, before anything has been read or written.
void startHost(const HostSettings& given);

const HostSettings& hostSettings();

// The host's path of the state file, for the notes.
std::string recordPath();

// The file descriptor of the open clock device.
int rtcDeviceDescriptor();

// Whether this process has the privilege to set the clocks; a dry run stops where it has not.
bool maySetClocks();

// A write that a dry run left out, in words ("set the clock /dev/rtc0 to 2021-01-15").
void noteDryRunWrite(const std::string& what);
// The write at which a dry run stopped, as the real run would have, with the same error.
void noteDryRunStop(const std::string& what);
// The outcome of the latest call of the platform's services that can fail for a reason of the
// host's, kept as the system keeps its extended error information: the cause when the call
// failed, nothing when it succeeded (a close that succeeds leaves it as it was: the program
// also closes the file while it gives up after a failed step). Only the entry points of those
// services record it, as they hand their result to the program, and the program raises its
// error right after the failing call: the cause told when a run fails is that call's own.
void recordCallOutcome(HostOutcome outcome);
const HostOutcome& lastCallOutcome();

// A repair's writes that are done ("2021-01-15"). A run that ends early after them, with an
// error or a break, tells them, so that a half-done repair is never passed over in silence.
void noteClockWritten(const std::string& date);
void noteSystemDateWritten(const std::string& date);
// What the system clock was and is now after it followed the repaired clock, in words.
void noteSystemClockFollowed(const std::string& text);
// The record was saved (in a dry run: would have been). A run that ends normally without it
// ends with status 1.
void noteRecordWritten();

// The end of the process: the terminal as it was found, the notes, the status (1 in place of 0
// when no record was written). `runError` is the run's last error (0 after a normal end), which
// decides what the notes tell.
[[noreturn]] void endHostProcess(int status, int runError);
// The end when a second request to stop comes while the first is still waiting to be acted on:
// the terminal is restored and the signal ends the process.
[[noreturn]] void endHostProcessBySignal(int signalNumber);

}  // namespace posix
