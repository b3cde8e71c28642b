// The host's writes that go on until all is out: what they report when the descriptor stops
// taking bytes, which the terminal's output and the state file's writes act on.
#include "platform/host/retrying_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

TEST(WriteAll, AFullNonBlockingPipeStopsWithWhatItTookAndEagain) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::vector<unsigned char> bytes(static_cast<size_t>(capacity) * 2, 'x');

    const host::WriteAllResult result = host::writeAll(ends[1], bytes.data(), bytes.size());

    EXPECT_EQ(result.written, static_cast<size_t>(capacity));
    EXPECT_EQ(result.error, EAGAIN);
    close(ends[0]);
    close(ends[1]);
}

TEST(WriteAll, EveryByteOutReportsNoError) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const char text[] = "A:";
    const host::WriteAllResult result = host::writeAll(ends[1], text, 2);
    EXPECT_EQ(result.written, 2U);
    EXPECT_EQ(result.error, 0);
    char back[2] = {};
    EXPECT_EQ(read(ends[0], back, 2), 2);
    close(ends[0]);
    close(ends[1]);
}

TEST(WriteAll, AClosedDescriptorReportsItsErrorAndNothingWritten) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    close(ends[1]);
    const host::WriteAllResult result = host::writeAll(ends[1], "x", 1);
    EXPECT_EQ(result.written, 0U);
    EXPECT_EQ(result.error, EBADF);
}

}  // namespace
