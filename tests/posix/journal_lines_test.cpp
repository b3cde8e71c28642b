// The journal's priority prefixes: one before every line, the priority that holds when the line
// is complete, and the stream that systemd names in JOURNAL_STREAM recognised.
#include "platform/posix/journal_lines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

using posix::JournalLines;

TEST(JournalLines, PutsThePriorityBeforeEveryCompleteLine) {
    struct Piece {
        const char* bytes;
        int priority;
        const char* out;
    };
    // One stream written in pieces, as the run writes a line from its parts.
    const Piece pieces[] = {
        {"yearkeep: RTC YEAR was OK\r\n", 6, "<6>yearkeep: RTC YEAR was OK\r\n"},
        {"yearkeep", 6, ""},
        {": ", 6, ""},
        {"/var/lib/yearkeep/YEARKEEP.DAT: no record\r\n  1. Set", 3,
         "<3>yearkeep: /var/lib/yearkeep/YEARKEEP.DAT: no record\r\n"},
        {" the clock\r\n\r\n", 3, "<3>  1. Set the clock\r\n<3>\r\n"},
        {"", 5, ""},
    };
    JournalLines lines;
    for (const Piece& piece : pieces) {
        EXPECT_EQ(lines.take(piece.bytes, piece.priority), piece.out) << piece.bytes;
    }
    EXPECT_EQ(lines.rest(3), "");
    EXPECT_EQ(lines.take("[Press ESC", 6), "");
    EXPECT_EQ(lines.rest(4), "<4>[Press ESC\n") << "what is held at the end is a line of its own";
    EXPECT_EQ(lines.rest(4), "");
}

TEST(JournalLines, KnowsTheStreamThatJournalStreamNames) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    struct stat status {};
    ASSERT_EQ(fstat(ends[1], &status), 0);
    const std::string named = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    EXPECT_TRUE(posix::isJournalStream(named.c_str(), ends[1]));
    EXPECT_FALSE(posix::isJournalStream(named.c_str(), STDIN_FILENO == ends[1] ? 99 : -1));
    const std::string otherInode =
        std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino + 1);
    EXPECT_FALSE(posix::isJournalStream(otherInode.c_str(), ends[1]));
    EXPECT_FALSE(posix::isJournalStream((named + "x").c_str(), ends[1]));
    EXPECT_FALSE(posix::isJournalStream("", ends[1]));
    EXPECT_FALSE(posix::isJournalStream(nullptr, ends[1]));
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
