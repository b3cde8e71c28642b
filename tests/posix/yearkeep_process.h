#pragma once
// Runs the yearkeep command as a process, always over the stand-in clocks of the preload
// library: the clock device path it is given does not exist, so without the stand-in the
// command ends at its start, before it reads or writes anything.
#include <optional>
#include <string>
#include <vector>

namespace posix_testing {

// A folder of its own for one test, removed with its content at the end.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// What the stand-in clocks hold at the start.
struct FakeClocks {
    std::string rtcTime = "2005-06-15 08:30:12";  // or an error name such as EINVAL
    std::string rtcOpenError;
    std::string rtcSetError;
    std::string clockSetError;
    bool stopAfterClockSet = false;  // SIGTERM once the host's clock has been set
    bool checkPrivilege = false;     // refuse the clock writes without CAP_SYS_TIME, as the kernel
    long long now = 1118824212;      // the host's time: 2005-06-15 08:30:12 UTC
};

struct YearkeepRun {
    std::vector<std::string> arguments;
    FakeClocks clocks;
    std::optional<std::string> input;      // standard input's bytes; /dev/null when not given
    std::vector<std::string> environment;  // further NAME=VALUE settings, replacing any of the
                                           // same name; NAME alone removes it
    bool plainUser = false;                // run as nobody when the tests run as root
    bool giveDevice = true;                // pass --rtc-device with the stand-in's path
    std::vector<std::string> wrapper;      // a command that runs yearkeep, such as strace with
                                           // its options; the stand-in is preloaded into
                                           // yearkeep alone
    int timeoutSeconds = 30;
    std::string command;  // the program to run; the yearkeep command when empty
    // Standard output and error, and standard input unless `input` is given, on a
    // pseudo-terminal of its own that is the run's controlling terminal, as apt runs the
    // maintainer scripts: the output is then every byte the terminal was sent.
    bool onTerminal = false;
};

struct RunOutcome {
    int status = -1;  // the exit status, 128 + the signal that ended it, -1 on a time-out
    std::string output;
    std::string errors;
    std::string clockLog;  // the clock writes the stand-in recorded
    // On a terminal: whether its modes after the run are the ones it had before.
    bool terminalModesKept = true;
};

// The stand-in's device path inside `folder`; nothing is ever created there.
std::string fakeDevicePath(const std::string& folder);
// The settings that put the stand-in clocks under a process started in `folder`.
std::vector<std::string> fakeClockEnvironment(const std::string& folder, const FakeClocks& clocks);

// The window of valid years that the command's tests are written for, whatever window the build
// sets (the release build's is 2021-2093).
constexpr const char* kTestValidYears = "1999-2020";
// The whole environment of a yearkeep run in `folder` with `arguments`: a fixed path, time zone
// and locale, the stand-in clocks, and YEARKEEP_VALID_YEARS=kTestValidYears unless the
// arguments name a settings file, whose window the variable would override. A window that the
// arguments give wins over the variable; a test about the build's own window removes it (or
// sets it empty, which counts as unset) in YearkeepRun::environment.
std::vector<std::string> commandEnvironment(const std::string& folder, const FakeClocks& clocks,
                                            const std::vector<std::string>& arguments);

RunOutcome runYearkeep(const std::string& folder, const YearkeepRun& run);

// Any command with a fixed environment; the output is standard output and error together.
struct CommandOutcome {
    int status = -1;
    std::string output;
};
CommandOutcome runCommand(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, int timeoutSeconds = 30);

// The title and the OK line as the command writes them to a pipe, with CR LF ends.
constexpr const char* kTitle =
    "yearkeep: RTC year check and repair  --  version " YEARKEEP_TEST_VERSION "\r\n";
constexpr const char* kOkLine = "yearkeep: RTC YEAR was OK; no adjustment attempted.\r\n";

// What many runs start from: the record of the last evening of 2020, and the host's time on 15
// January 2094, the year such a BIOS turns 2001 into.
constexpr const char* kRecord2020 = " 2020 , 12 , 31 , 23 , 0 , 0 \r\n";
constexpr long long kJanuary2094 = 3914382612;  // 2094-01-15 08:30:12 UTC
constexpr const char* kStrace = "/usr/bin/strace";

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string readFileBytes(const std::string& path);
bool fileExists(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace posix_testing
