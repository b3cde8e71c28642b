#pragma once
// A terminal for one test: a tmux server of its own with one pane of a fixed size, in which a
// shell script runs yearkeep between two snapshots of the terminal's modes.
#include <functional>
#include <string>
#include <vector>

#include "tests/posix/yearkeep_process.h"

namespace posix_testing {

class TmuxSession {
  public:
    // Runs yearkeep with `arguments` over the stand-in clocks in a pane of columns x rows,
    // after the shell commands of `prelude`. With `jobControl` the shell runs it as a job of
    // its own: when the job stops, the shell records that, reads a line from the terminal
    // (one Enter), and brings the job back with fg.
    TmuxSession(const std::string& folder, const std::vector<std::string>& arguments,
                const FakeClocks& clocks, int columns = 80, int rows = 25,
                const std::string& prelude = "", bool jobControl = false);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    // The pane's rows, trailing blanks removed.
    std::vector<std::string> screen() const;
    std::string screenText() const;
    // A tmux format of the pane, such as "#{cursor_flag}".
    std::string format(const std::string& text) const;
    // Keys as tmux names them: "Escape", "Up", "C-c", "C-\\", "x".
    void sendKeys(const std::vector<std::string>& keys) const;
    bool waitFor(const std::function<bool()>& condition, int timeoutMilliseconds) const;
    bool waitForText(const std::string& text, int timeoutMilliseconds = 5000) const;
    bool waitForExit(int timeoutMilliseconds = 5000) const;
    bool running() const;

    // What the script recorded: yearkeep's exit status, its process id, and the terminal's
    // modes before and after it ran.
    int exitStatus() const;
    // The status with which the job stopped under job control (128 + the signal), -1 before.
    int stopStatus() const;
    // The terminal's modes now, as stty -g gives them.
    std::string modesNow() const;
    int processId() const;
    std::string modesBefore() const;
    std::string modesAfter() const;

  private:
    CommandOutcome tmux(std::vector<std::string> arguments) const;

    std::string folder_;
    std::string socket_;
    bool started_ = false;
};

// Whether tmux can be run here at all.
bool tmuxAvailable();

}  // namespace posix_testing
