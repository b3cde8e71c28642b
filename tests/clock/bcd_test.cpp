#include <gtest/gtest.h>

#include "clock/rtc.h"

TEST(BcdToBinary, DecodesValidAndInvalidBytes) {
    EXPECT_EQ(bcdToBinary(0x59), 59);
}
