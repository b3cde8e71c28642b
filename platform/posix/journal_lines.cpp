/*
 * Splits a byte stream into newline-ended lines, carrying an unfinished tail in `held` from one
 * take() to the next until its newline arrives or rest() flushes it.
 */
#include "platform/posix/journal_lines.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

namespace posix {

namespace {

std::string prefix(int priority) {
    return "<" + std::to_string(priority) + ">";
}

}  // namespace

bool isJournalStream(const char* journalStream, int descriptor) {
    if (journalStream == nullptr || *journalStream == '\0') {
        return false;
    }
    uintmax_t device = 0;
    uintmax_t inode = 0;
    char after = 0;
    // The trailing %c catches leftovers: "8:1234" converts two fields and passes, while "8:1234x"
    // converts three and is refused.
    if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &after) != 2) {
        return false;
    }
    struct stat status {};
    return fstat(descriptor, &status) == 0 && static_cast<uintmax_t>(status.st_dev) == device &&
           static_cast<uintmax_t>(status.st_ino) == inode;
}

std::string JournalLines::take(const std::string& bytes, int priority) {
    held += bytes;
    std::string lines;
    size_t start = 0;
    // With "ab" held, taking "c\nd" at priority 6 returns "<6>abc\n" and leaves "d" held.
    for (size_t end = held.find('\n'); end != std::string::npos; end = held.find('\n', start)) {
        lines += prefix(priority);
        lines.append(held, start, end + 1 - start);
        start = end + 1;
    }
    held.erase(0, start);
    return lines;
}

std::string JournalLines::rest(int priority) {
    if (held.empty()) {
        return "";
    }
    std::string line = prefix(priority) + held + "\n";
    held.clear();
    return line;
}

}  // namespace posix
