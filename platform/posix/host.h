#pragma once
// The Linux host under the program: what the front end hands over, the start, and the notes
// that the host tells on standard error when the process ends.
#include <string>

#include "platform/build_valid_years.h"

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
// The host's own account of the latest failing operation; told when the run ends with a
// failure. A later operation that succeeds withdraws it.
void noteHostFailure(const std::string& what, int error);
// The same in words of its own, for a failure that no error number tells.
void noteHostFailureText(const std::string& text);
// A failure of the state file `name` in the step `what` ("creating"), told in the user's terms.
void noteStateFileFailure(const std::string& name, const char* what, int error);
void clearHostFailure();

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
