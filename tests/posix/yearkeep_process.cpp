#include "tests/posix/yearkeep_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace posix_testing {

namespace {

// The ids a plain-user run takes on. Tests that hand a folder to that user call chown with the
// same number, so the two must change together.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// The pointers lead into the given strings, so `texts` must outlive the result and stay unchanged
// while it is used. execve finds the end of the list by the closing null.
std::vector<char*> pointersOf(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The settings a sanitized build needs in its child processes.
void addSanitizerSettings(std::vector<std::string>& environment) {
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* given = std::getenv("ASAN_OPTIONS")) {
        asan += ":" + std::string(given);
    }
    environment.push_back(asan);
    // The child's environment is built from nothing, so a setting of the test program reaches it
    // only when copied like this.
    if (const char* given = std::getenv("UBSAN_OPTIONS")) {
        environment.push_back("UBSAN_OPTIONS=" + std::string(given));
    }
}

// A negative pid means that no process was started. `errors` stays -1 when there is no separate
// pipe for errors.
struct Spawned {
    pid_t pid = -1;
    int output = -1;
    int errors = -1;
};

// A test program started without some of its standard streams would hand their numbers out
// to the pipes below; they are taken first.
void ensureStandardDescriptors() {
    // open returns the lowest free number, so going upwards fills each gap with its own number.
    // Were a pipe end to get number 1, the child's dup2 onto 1 would do nothing, leave
    // close-on-exec set, and the program would start without an output.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0) {
            open("/dev/null", O_RDWR);
        }
    }
}

// True also when there is nothing to switch: no plain user wanted, or the test is not run by root.
// The user id goes last, because without root's privilege the groups could no longer be changed.
// Setting the saved ids too leaves no way back.
bool becomePlainUser(bool plainUser) {
    if (!plainUser || getuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setresgid(kNoGroup, kNoGroup, kNoGroup) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

// Returns the read ends of the pipes, which collect closes. The program is started with execve,
// which does not search PATH, so the first argument must be a path.
Spawned spawn(std::vector<std::string> arguments, std::vector<std::string> environment, int input,
              bool plainUser, bool separateErrors) {
    int outputPipe[2];
    int errorPipe[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the started program; only the copies made
    // by dup2, which do not inherit the flag, remain open in it.
    if (pipe2(outputPipe, O_CLOEXEC) != 0 || (separateErrors && pipe2(errorPipe, O_CLOEXEC) != 0)) {
        return Spawned{};
    }
    // Both lists are made before the fork, so the child does not allocate memory between fork and
    // execve.
    std::vector<char*> argv = pointersOf(arguments);
    std::vector<char*> envp = pointersOf(environment);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input, STDIN_FILENO);
        dup2(outputPipe[1], STDOUT_FILENO);
        dup2(separateErrors ? errorPipe[1] : outputPipe[1], STDERR_FILENO);
        if (!becomePlainUser(plainUser)) {
            // _exit leaves without running the exit handlers or flushing the buffers copied from
            // the test program. Status 126 stands for a failed change of user, 127 for a failed
            // execve.
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up the write ends, or its reads would never see the end of the output.
    close(outputPipe[1]);
    if (separateErrors) {
        close(errorPipe[1]);
    }
    return Spawned{pid, outputPipe[0], errorPipe[0]};
}

struct OnTerminal {
    Spawned spawned;
    int master = -1;  // a second descriptor of the terminal's master side, for its modes
    // The terminal's modes before the process starts, to be compared with those it leaves behind.
    termios before{};
};

// The process in a session of its own whose controlling terminal is a new pseudo-terminal, on
// which its output and errors go, and its input unless `input` is a descriptor. Its output is
// read from the master side until the last descriptor of the terminal's other side closes.
OnTerminal spawnOnTerminal(std::vector<std::string> arguments, std::vector<std::string> environment,
                           int input, bool plainUser) {
    OnTerminal started;
    // O_NOCTTY keeps the test program itself from taking the new terminal as its controlling one.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    // The order matters: the other side can be opened only after grantpt and unlockpt. On a
    // failure the pid stays -1, by which the caller knows that nothing runs.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0 || tcgetattr(master, &started.before) != 0) {
        if (master >= 0) {
            close(master);
        }
        return started;
    }
    // Held open until the process has its own: a master side whose other side was never
    // opened could read as ended.
    const int held = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::vector<char*> argv = pointersOf(arguments);
    std::vector<char*> envp = pointersOf(environment);
    const pid_t pid = fork();
    if (pid == 0) {
        // A session leader without a terminal is needed for the next open to assign one, hence no
        // O_NOCTTY there.
        setsid();
        // The first terminal that the session leader opens becomes its controlling terminal.
        const int terminal = open(name, O_RDWR);
        if (terminal < 0) {
            _exit(125);
        }
        dup2(input >= 0 ? input : terminal, STDIN_FILENO);
        dup2(terminal, STDOUT_FILENO);
        dup2(terminal, STDERR_FILENO);
        // If the terminal already has one of the numbers 0 to 2, closing it would take away a
        // standard stream.
        if (terminal > STDERR_FILENO) {
            close(terminal);
        }
        if (!becomePlainUser(plainUser)) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (held >= 0) {
        // The child's copy lasts until its execve, by when it has opened the terminal itself. The
        // parent's must go, or the master side would never end.
        close(held);
    }
    started.spawned = Spawned{pid, master, -1};
    // collect closes the first descriptor at the end of the output, while the modes are still to
    // be read afterwards.
    started.master = fcntl(master, F_DUPFD_CLOEXEC, 0);
    return started;
}

// Compares the four flag words and the control characters; the line speeds are left out.
bool sameModes(const termios& one, const termios& other) {
    return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
           one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
           std::memcmp(one.c_cc, other.c_cc, sizeof one.c_cc) == 0;
}

// Collects both pipes until they close, then the status; a process past the time-out is killed.
int collect(const Spawned& spawned, std::string& output, std::string& errors, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    std::vector<pollfd> open;
    open.push_back(pollfd{spawned.output, POLLIN, 0});
    if (spawned.errors >= 0) {
        open.push_back(pollfd{spawned.errors, POLLIN, 0});
    }
    bool timedOut = false;
    while (!open.empty()) {
        // Worked out anew in each round, so the limit holds for the whole run and not for each
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            // The killed process is still waited for below, so it does not stay behind as a
            // zombie.
            kill(spawned.pid, SIGKILL);
            break;
        }
        if (poll(open.data(), open.size(), static_cast<int>(left)) < 0 && errno != EINTR) {
            break;
        }
        // The index moves on only where an entry is kept: erasing one puts the next at the same
        // place.
        for (size_t i = 0; i < open.size();) {
            if (open[i].revents == 0) {
                ++i;
                continue;
            }
            char chunk[4096];
            // A terminal's master side ends with EIO once its other side is closed.
            const ssize_t count = read(open[i].fd, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count > 0) {
                (open[i].fd == spawned.output ? output : errors)
                    .append(chunk, static_cast<size_t>(count));
                ++i;
            } else {
                // Zero is the end of a pipe; a read error, such as the terminal's EIO, is treated
                // the same way.
                close(open[i].fd);
                open.erase(open.begin() + static_cast<long>(i));
            }
        }
    }
    // Only a time-out or a failed poll leaves descriptors here; the others were closed at their
    // end.
    for (const pollfd& left : open) {
        close(left.fd);
    }
    int status = 0;
    while (waitpid(spawned.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the status, which would otherwise report the helper's own SIGKILL as 137.
    if (timedOut) {
        return -1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yearkeep-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place and gives the folder mode 0700. On
    // failure the path stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
        // Open to a plain user, who must reach the files of a run as that user.
        chmod(path_.c_str(), 0755);
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        // The form with an error code does not throw for a failed removal, which in a destructor
        // would end the program.
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string fakeDevicePath(const std::string& folder) {
    return folder + "/no-such-rtc0";
}

std::vector<std::string> fakeClockEnvironment(const std::string& folder, const FakeClocks& clocks) {
    std::vector<std::string> environment = {
        "LD_PRELOAD=" YEARKEEP_FAKE_RTC_PRELOAD, "YK_FAKE_RTC_DEVICE=" + fakeDevicePath(folder),
        "YK_FAKE_RTC_TIME=" + clocks.rtcTime,    "YK_FAKE_NOW=" + std::to_string(clocks.now),
        "YK_FAKE_LOG=" + folder + "/clock.log",
    };
    // An empty text means no error, and the setting is then left out. With "EIO" in rtcSetError
    // the child gets YK_FAKE_RTC_SET_ERROR=EIO.
    if (!clocks.rtcOpenError.empty()) {
        environment.push_back("YK_FAKE_RTC_OPEN_ERROR=" + clocks.rtcOpenError);
    }
    if (!clocks.rtcSetError.empty()) {
        environment.push_back("YK_FAKE_RTC_SET_ERROR=" + clocks.rtcSetError);
    }
    if (!clocks.clockSetError.empty()) {
        environment.push_back("YK_FAKE_CLOCK_SET_ERROR=" + clocks.clockSetError);
    }
    if (clocks.stopAfterClockSet) {
        environment.emplace_back("YK_FAKE_TERM_AFTER_CLOCK_SET=1");
    }
    if (clocks.checkPrivilege) {
        environment.emplace_back("YK_FAKE_CHECK_PRIVILEGE=1");
    }
    addSanitizerSettings(environment);
    return environment;
}

std::vector<std::string> commandEnvironment(const std::string& folder, const FakeClocks& clocks,
                                            const std::vector<std::string>& arguments) {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=C"};
    const std::vector<std::string> standIn = fakeClockEnvironment(folder, clocks);
    environment.insert(environment.end(), standIn.begin(), standIn.end());
    const bool namesSettings =
        std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
            return argument == "--settings" || argument.rfind("--settings=", 0) == 0;
        });
    if (!namesSettings) {
        environment.push_back(std::string("YEARKEEP_VALID_YEARS=") + kTestValidYears);
    }
    return environment;
}

RunOutcome runYearkeep(const std::string& folder, const YearkeepRun& run) {
    // The stand-in goes into yearkeep alone, not into the wrapper that runs it: this machine's
    // strace or shell under a build of another word size (the i386 build) would refuse it with
    // a message on standard error. strace hands it to the traced program itself (-E), which
    // adds no process to the trace; any other wrapper starts yearkeep through env.
    const std::string preload = "LD_PRELOAD=" YEARKEEP_FAKE_RTC_PRELOAD;
    std::vector<std::string> arguments = run.wrapper;
    if (!run.wrapper.empty() && run.wrapper.front() == kStrace) {
        arguments.insert(arguments.begin() + 1, {"-E", preload});
    } else if (!run.wrapper.empty()) {
        arguments.insert(arguments.end(), {"/usr/bin/env", preload});
    }
    arguments.emplace_back(run.command.empty() ? YEARKEEP_POSIX_COMMAND : run.command);
    if (run.giveDevice) {
        arguments.push_back("--rtc-device");
        arguments.push_back(fakeDevicePath(folder));
    }
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());

    std::vector<std::string> environment = commandEnvironment(folder, run.clocks, run.arguments);
    for (std::string& setting : environment) {
        // The leak checker of a sanitized build cannot run under a tracer.
        if (!run.wrapper.empty() && setting.rfind("ASAN_OPTIONS=", 0) == 0) {
            setting += ":detect_leaks=0";
        }
    }
    if (!run.wrapper.empty()) {
        environment.erase(std::remove(environment.begin(), environment.end(), preload),
                          environment.end());
    }
    // A setting of the run replaces one of the same name; a name alone removes it.
    for (const std::string& setting : run.environment) {
        const size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals) + "=";
        for (auto it = environment.begin(); it != environment.end();) {
            it = it->compare(0, name.size(), name) == 0 ? environment.erase(it) : it + 1;
        }
        if (equals != std::string::npos) {
            environment.push_back(setting);
        }
    }

    const std::string logPath = folder + "/clock.log";
    unlink(logPath.c_str());
    writeFileBytes(logPath, "");
    chmod(logPath.c_str(), 0666);

    ensureStandardDescriptors();
    int input = -1;
    if (run.onTerminal && !run.input) {
        // The terminal itself.
    } else if (run.input) {
        const std::string inputPath = folder + "/input";
        writeFileBytes(inputPath, *run.input);
        chmod(inputPath.c_str(), 0644);
        input = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    RunOutcome outcome;
    if (run.onTerminal) {
        const OnTerminal started = spawnOnTerminal(arguments, environment, input, run.plainUser);
        if (input >= 0) {
            close(input);
        }
        if (started.spawned.pid < 0) {
            return outcome;
        }
        outcome.status =
            collect(started.spawned, outcome.output, outcome.errors, run.timeoutSeconds);
        termios after{};
        outcome.terminalModesKept = started.master >= 0 && tcgetattr(started.master, &after) == 0 &&
                                    sameModes(started.before, after);
        if (started.master >= 0) {
            close(started.master);
        }
        outcome.clockLog = readFileBytes(logPath);
        return outcome;
    }
    const Spawned spawned = spawn(arguments, environment, input, run.plainUser, true);
    close(input);
    if (spawned.pid < 0) {
        return outcome;
    }
    outcome.status = collect(spawned, outcome.output, outcome.errors, run.timeoutSeconds);
    outcome.clockLog = readFileBytes(logPath);
    return outcome;
}

// The environment is passed on exactly as given, without the clock settings, and errors arrive in
// `output` in the order they were written.
CommandOutcome runCommand(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, int timeoutSeconds) {
    CommandOutcome outcome;
    ensureStandardDescriptors();
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const Spawned spawned = spawn(arguments, environment, input, false, false);
    close(input);
    if (spawned.pid < 0) {
        return outcome;
    }
    // collect needs a place for errors, but with no separate pipe nothing is ever put there.
    std::string unused;
    outcome.status = collect(spawned, outcome.output, unused, timeoutSeconds);
    return outcome;
}

// A file that cannot be opened reads as empty. Binary mode keeps the CR LF ends that the tests
// compare.
std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link counts as present even if its target is
    // missing.
    return lstat(path.c_str(), &status) == 0;
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace posix_testing
