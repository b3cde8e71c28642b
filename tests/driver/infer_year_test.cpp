/*
 * Checks which year is inferred from a stored year, a stored month and the clock's month. Each
 * case runs as a step of the simulated machine, because an overflow ends the run instead of
 * returning a value. In the table the year goes up when the stored month is at least 4 past the
 * clock's, and down when the clock's is at least 9 past the stored one. The other tests cover
 * months outside 1 to 12 and the ends of the 16-bit range.
 */
#include "driver/infer_year.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_machine.h"
#include "tests/support/run_helpers.h"

namespace {

// The year's offset for every pair of months; rows: stored month, columns: clock month.
constexpr int kOffsets[12][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1},  // 1
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1},   // 2
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},    // 3
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},     // 4
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},     // 5
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},     // 6
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},     // 7
    {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},     // 8
    {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},     // 9
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},     // 10
    {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},     // 11
    {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},     // 12
};

struct Row {
    int storedYear;
    int storedMonth;
    int rtcMonth;
    int expected;  // kOverflow: the run ends with error 6
};

// Lies below -32768, so no 16-bit year can be mistaken for it.
constexpr int kOverflow = -100000;

// The inferred year, or kOverflow when the run ended with the overflow report.
int inferred(const Row& row) {
    sim::SimConfig config = testing_support::redirectedConfig();
    int16_t year = 0;
    const int status = testing_support::runStep(config, [&] {
        year = inferYear(static_cast<int16_t>(row.storedYear),
                         static_cast<int16_t>(row.storedMonth), static_cast<int16_t>(row.rtcMonth));
    });
    // Status -1 means the step ran to its end and year was assigned; any other status has to be
    // the overflow error.
    if (status == -1) {
        return year;
    }
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(status, 255);
    EXPECT_TRUE(testing_support::endedWithError(status, kErrorOverflow))
        << sim::machine().stdoutBytes;
    return kOverflow;
}

std::string named(const Row& row) {
    return "stored " + std::to_string(row.storedYear) + "-" + std::to_string(row.storedMonth) +
           ", clock month " + std::to_string(row.rtcMonth);
}

}  // namespace

TEST(InferYear, FollowsTheTableForEveryPairOfMonths) {
    for (int stored = 1; stored <= 12; ++stored) {
        for (int rtc = 1; rtc <= 12; ++rtc) {
            // Stored month 12 with clock month 1 reads kOffsets[11][0], which is 1, and expects
            // 2006.
            const Row row{2005, stored, rtc, 2005 + kOffsets[stored - 1][rtc - 1]};
            EXPECT_EQ(inferred(row), row.expected) << named(row);
        }
    }
}

TEST(InferYear, TakesMonthsOutsideTheYearAsTheyAre) {
    // Against clock month 0, stored month 3 keeps the year and 4 raises it. Clock month 13 does
    // not lower it, although it is 12 past stored month 1.
    const Row rows[] = {
        {2005, 0, 0, 2005},    {2005, 3, 0, 2005},    {2005, 4, 0, 2006},
        {2005, 12, 0, 2006},   {2005, 1, 13, 2005},   {2005, 12, 165, 2005},
        {2005, 0, 5, 2005},    {2005, -7, 165, 2005}, {2005, -32768, 0, 2005},
        {2005, 13, 9, 2006},   {2005, 13, 10, 2005},  {2005, 13, 13, 2005},
        {2005, 13, 165, 2005}, {2005, 100, 97, 2005}, {2005, 100, 96, 2006},
        {2005, 1, 9, 2005},    {2005, 3, 11, 2005},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(inferred(row), row.expected) << named(row);
    }
}

TEST(InferYear, RaisesOverflowWhenTheNeighbourYearDoesNotFit) {
    // An overflow needs a step: 32767 with equal months stays as it is. In the last row 2005 has
    // room on both sides, so there the clock month of 32767 causes the overflow.
    const Row rows[] = {
        {32767, 12, 1, kOverflow},  {32767, 12, 12, 32767},      {32767, 5, 5, 32767},
        {-32768, 1, 10, kOverflow}, {-32768, 2, 11, kOverflow},  {-32768, 3, 12, kOverflow},
        {-32768, 12, 1, -32767},    {-32768, 1, 9, -32768},      {32766, 12, 1, 32767},
        {-32767, 1, 12, -32768},    {2005, 5, 32767, kOverflow},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(inferred(row), row.expected) << named(row);
    }
}
