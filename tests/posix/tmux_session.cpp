/*
 * Runs a command inside a private tmux server and lets a test watch and drive it. The constructor
 * writes two shell scripts and a tmux configuration into the test's folder, then starts a detached
 * session on the outer script, which in turn runs the inner one. After that, the screen, the
 * cursor and the keys go through tmux calls, while the process is followed through small files
 * that the scripts write. The status file appears last, so once it exists the exit status and the
 * later snapshot of the modes are complete.
 */
#include "tests/posix/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace posix_testing {

namespace {

const char* const kTmux = "/usr/bin/tmux";

// Nothing can be escaped between single quotes, so a quote in the text closes them, adds an
// escaped quote and opens them again: it's becomes 'it'\''s'.
std::string quotedForShell(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::vector<std::string> tmuxEnvironment(const std::string& folder) {
    return {"PATH=/usr/bin:/bin", "HOME=" + folder, "TERM=xterm-256color", "LC_ALL=C", "TZ=UTC"};
}

}  // namespace

bool tmuxAvailable() {
    return access(kTmux, X_OK) == 0;
}

TmuxSession::TmuxSession(const std::string& folder, const std::vector<std::string>& arguments,
                         const FakeClocks& clocks, int columns, int rows,
                         const std::string& prelude, bool jobControl)
    : folder_(folder), socket_(folder + "/tmux.socket") {
    // yearkeep runs with the stand-in clocks only; the shell and stty around it run without.
    std::string command = "exec env -i";
    // These settings follow env -i, which starts from an empty environment, so nothing of the
    // pane's own environment reaches the command.
    for (const std::string& setting : commandEnvironment(folder, clocks, arguments)) {
        command += " " + quotedForShell(setting);
    }
    command += " " + quotedForShell(YEARKEEP_POSIX_COMMAND) + " --rtc-device " +
               quotedForShell(fakeDevicePath(folder));
    for (const std::string& argument : arguments) {
        command += " " + quotedForShell(argument);
    }
    // The shell writes its own process id and then becomes the command through exec, which keeps
    // the id; without exec, signals sent to it would reach the shell instead.
    writeFileBytes(folder + "/inner.sh",
                   "echo $$ > " + quotedForShell(folder + "/pid") + "\n" + command + "\n");
    // The shell stays on after yearkeep has ended, so that the pane shows what yearkeep left.
    // Under job control a stopped job lets the shell go on: it records the stop, waits for a
    // line and continues the job in the foreground.
    const std::string resume = jobControl ? "echo $? > " + quotedForShell(folder + "/stopped") +
                                                "\nread resume\nfg > /dev/null\n"
                                          : "";
    // The status goes to status.part and is renamed only after modes-after is written, so a reader
    // never finds a half-written status. The final sleep keeps the pane open for queries.
    writeFileBytes(folder + "/outer.sh",
                   "stty -g > " + quotedForShell(folder + "/modes-before") + "\n" + prelude + "\n" +
                       (jobControl ? "set -m\n" : "") + "sh " +
                       quotedForShell(folder + "/inner.sh") + "\n" + resume + "echo $? > " +
                       quotedForShell(folder + "/status.part") + "\n" + "stty -g > " +
                       quotedForShell(folder + "/modes-after") + "\n" + "mv " +
                       quotedForShell(folder + "/status.part") + " " +
                       quotedForShell(folder + "/status") + "\n" + "exec sleep 600\n");
    // A status line would take one row from the pane, so that 25 rows would leave 24 for the
    // program.
    writeFileBytes(folder + "/tmux.conf", "set -g status off\nset -g history-limit 0\n");
    const CommandOutcome outcome =
        tmux({"new-session", "-d", "-s", "yk", "-x", std::to_string(columns), "-y",
              std::to_string(rows), "sh " + quotedForShell(folder + "/outer.sh")});
    // This tells only that tmux made the session; the scripts may not have reached the command
    // yet.
    started_ = outcome.status == 0;
}

TmuxSession::~TmuxSession() {
    if (started_) {
        // The server is detached and would outlive the test; the socket of its own limits this to
        // the test's server.
        tmux({"kill-server"});
    }
}

CommandOutcome TmuxSession::tmux(std::vector<std::string> arguments) const {
    std::vector<std::string> command = {kTmux, "-S", socket_, "-f", folder_ + "/tmux.conf"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, tmuxEnvironment(folder_), 10);
}

std::vector<std::string> TmuxSession::screen() const {
    std::vector<std::string> rows;
    std::istringstream lines(tmux({"capture-pane", "-p", "-t", "yk"}).output);
    for (std::string line; std::getline(lines, line);) {
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0: the row stays in
        // the list as an empty string, so indexes still match the pane's rows.
        rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return rows;
}

std::string TmuxSession::screenText() const {
    std::string text;
    for (const std::string& row : screen()) {
        text += row + "\n";
    }
    return text;
}

std::string TmuxSession::format(const std::string& text) const {
    std::string value = tmux({"display-message", "-p", "-t", "yk", text}).output;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
        value.pop_back();
    }
    return value;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "yk"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    tmux(arguments);
}

// The condition is tried once more after the deadline, so a change during the last 50 ms sleep
// still counts, and a timeout of 0 still checks once.
bool TmuxSession::waitFor(const std::function<bool()>& condition, int timeoutMilliseconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

bool TmuxSession::waitForText(const std::string& text, int timeoutMilliseconds) const {
    // Rows are joined with newlines, so text that wraps onto a second row is not found.
    return waitFor([&] { return screenText().find(text) != std::string::npos; },
                   timeoutMilliseconds);
}

bool TmuxSession::running() const {
    return !fileExists(folder_ + "/status");
}

bool TmuxSession::waitForExit(int timeoutMilliseconds) const {
    return waitFor([&] { return !running(); }, timeoutMilliseconds);
}

int TmuxSession::exitStatus() const {
    const std::string text = readFileBytes(folder_ + "/status");
    return text.empty() ? -1 : std::stoi(text);
}

// The script writes this file in place, so a read that comes before its text gives -1; callers
// poll until the value is 0 or more.
int TmuxSession::stopStatus() const {
    const std::string text = readFileBytes(folder_ + "/stopped");
    return text.empty() ? -1 : std::stoi(text);
}

std::string TmuxSession::modesNow() const {
    const std::string tty = format("#{pane_tty}");
    // The trailing newline stays, as in the files the script fills from stty -g, so the results
    // compare equal as they are.
    return runCommand({"/bin/stty", "-F", tty, "-g"}, {"PATH=/usr/bin:/bin"}, 10).output;
}

// A caller must rule out -1 before using this with kill, which takes -1 as every process it may
// signal.
int TmuxSession::processId() const {
    const std::string text = readFileBytes(folder_ + "/pid");
    return text.empty() ? -1 : std::stoi(text);
}

std::string TmuxSession::modesBefore() const {
    return readFileBytes(folder_ + "/modes-before");
}
std::string TmuxSession::modesAfter() const {
    return readFileBytes(folder_ + "/modes-after");
}

}  // namespace posix_testing
