#pragma once
// Lines for the systemd journal: under systemd the journal reads a "<N>" at the start of a line
// on standard output or error as the line's priority (sd-daemon(3)), so that a failed boot shows
// as an error, not as one more line of information.
#include <string>

namespace posix {

// The priorities, as syslog numbers them.
constexpr int kJournalError = 3;
constexpr int kJournalWarning = 4;
constexpr int kJournalNotice = 5;
constexpr int kJournalInfo = 6;

// Whether JOURNAL_STREAM's "DEVICE:INODE" names the stream open on `descriptor`, as systemd sets
// it for a service whose output goes to the journal.
bool isJournalStream(const char* journalStream, int descriptor);

// The bytes of a stream with a priority before every line. A line is held until it ends, so
// that the priority is the one that holds when the line is complete.
class JournalLines {
  public:
    // The complete lines of what was held and `bytes`, each with the priority given.
    std::string take(const std::string& bytes, int priority);
    // What is still held, as a line of its own; empty when nothing is.
    std::string rest(int priority);

  private:
    std::string held;
};

}  // namespace posix
