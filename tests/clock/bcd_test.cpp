/*
 * Checks the conversions between 16-bit integers and packed BCD against tables of inputs and
 * expected values. Decoding is called directly, while encoding runs as a step on the simulated PC
 * because it can end the program with an overflow; the step's status tells the two outcomes apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "clock/rtc.h"
#include "platform/sim/sim_machine.h"
#include "tests/support/run_helpers.h"

namespace {

struct BcdCase {
    int16_t input;
    int16_t expected;
};

int16_t pattern(uint16_t bits) {
    return static_cast<int16_t>(bits);
}

// Runs `step` on the simulated PC and tells whether it ended with the overflow report.
bool endsWithOverflow(const std::function<void()>& step) {
    const int status = testing_support::runStep(testing_support::redirectedConfig(), step);
    return testing_support::endedWithError(status, kErrorOverflow);
}

TEST(BcdToBinary, DecodesEveryLowByteByItsNibbles) {
    // The high byte is ignored, and a nibble above 9 counts in full: 0x1F is 1 * 10 + 15 = 25.
    const BcdCase cases[] = {
        {0x00, 0},
        {0x59, 59},
        {0x99, 99},
        {0x0A, 10},
        {0x1F, 25},
        {0x9A, 100},
        {0xA0, 100},
        {0xFF, 165},
        {0x1234, 34},
        {pattern(0xFFFF), 165},
        {pattern(0x8000), 0},
        {pattern(0x8099), 99},
    };
    for (const BcdCase& c : cases) {
        EXPECT_EQ(bcdToBinary(c.input), c.expected) << "input " << std::hex << c.input;
    }
}

TEST(BinaryToBcd, PacksDigitsAndCarriesBeyondOneByte) {
    // Each result is the floored tens times 16 plus the units: 165 gives 16 * 16 + 5 = 0x105, and
    // -1 gives -16 + 9 = -7, which is 0xFFF9.
    const BcdCase cases[] = {
        {0, 0x00},
        {9, 0x09},
        {10, 0x10},
        {59, 0x59},
        {99, 0x99},
        {100, 0xA0},
        {165, 0x105},
        {-1, pattern(0xFFF9)},
        {-80, pattern(0xFF80)},
        {20479, 0x7FF9},
        {-20480, pattern(0x8000)},
    };
    for (const BcdCase& c : cases) {
        int16_t result = 0;
        const int status = testing_support::runStep(testing_support::redirectedConfig(),
                                                    [&] { result = binaryToBcd(c.input); });
        EXPECT_EQ(status, -1) << "input " << c.input;
        EXPECT_EQ(result, c.expected) << "input " << c.input;
    }
}

TEST(BinaryToBcd, OverflowsOutsideItsRange) {
    // 20480 and -20481 lie just past the two ends: 20480 would need 2048 * 16 = 32768.
    for (const int16_t input :
         {int16_t{20480}, int16_t{-20481}, int16_t{32767}, int16_t{-32761}, int16_t{-32768}}) {
        EXPECT_TRUE(endsWithOverflow([input] { binaryToBcd(input); })) << "input " << input;
    }
}

}  // namespace
