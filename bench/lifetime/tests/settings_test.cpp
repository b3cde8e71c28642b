// The schedules of boots and what the BIOS does at a boot.
#include "bench/lifetime/settings.h"

#include <gtest/gtest.h>

namespace lifetime {
namespace {

// Numbers the months without a break at the new year: December 2026 is 24323 and January 2027 is
// 24324, so a difference counts calendar months whatever the days are.
int monthIndex(Moment moment) {
    const CivilDate date = dateOf(moment);
    return date.year * 12 + date.month - 1;
}

// The calendar months between consecutive boots, the first counted from the installation.
std::vector<int> monthSteps(const std::vector<Moment>& boots) {
    std::vector<int> steps;
    int previous = monthIndex(installMoment());
    for (const Moment boot : boots) {
        steps.push_back(monthIndex(boot) - previous);
        previous = monthIndex(boot);
    }
    return steps;
}

TEST(Schedules, BootsLieInTheLifetimeInOrder) {
    // Written out rather than built from kLifetimeYears, so a change of the lifetime's length
    // shows up here.
    const Moment end = momentOf(CivilDate{2046, 12, 25}, 12 * 3600);
    for (const Schedule& schedule : allSchedules()) {
        RandomSource random(7);
        const std::vector<Moment> boots = bootMoments(schedule, random);
        // Must stop the test on an empty list, since front() and back() below need at least one
        // boot.
        ASSERT_FALSE(boots.empty()) << scheduleKey(schedule);
        EXPECT_GT(boots.front(), installMoment()) << scheduleKey(schedule);
        EXPECT_LT(boots.back(), end) << scheduleKey(schedule);
        for (std::size_t i = 1; i < boots.size(); ++i) {
            ASSERT_GT(boots[i], boots[i - 1]) << scheduleKey(schedule) << " boot " << i;
        }
    }
}

TEST(Schedules, MonthsBetweenBoots) {
    // Covers counts that allSchedules does not offer. The first step, measured from the
    // installation month, must have the full length too.
    for (int months = 1; months <= 12; ++months) {
        RandomSource random{uint64_t(months)};
        for (const int step : monthSteps(bootMoments({Interval::everyMonths, months}, random))) {
            ASSERT_EQ(months, step) << "every " << months << " months";
        }
    }
    RandomSource random(3);
    for (const int step : monthSteps(bootMoments({Interval::longGaps}, random))) {
        ASSERT_TRUE(step >= 13 && step <= 24) << step;
    }
    RandomSource daily(3);
    // Twenty years hold 20 * 365 + 5 = 7305 days, with leap days in 2028, 2032, 2036, 2040 and
    // 2044.
    const std::vector<Moment> days = bootMoments({Interval::daily}, daily);
    // Every day from the one after the installation to its twentieth anniversary, that day's
    // boot only when it comes before noon.
    EXPECT_TRUE(days.size() == 7304 || days.size() == 7305) << days.size();
    // Day numbers exactly one apart show that no day is left out or started twice, whatever the
    // hour of the boot.
    for (std::size_t i = 1; i < days.size(); ++i) {
        ASSERT_EQ(daysFromCivil(dateOf(days[i - 1])) + 1, daysFromCivil(dateOf(days[i])));
    }
}

TEST(Schedules, StoredOnceForFiveYears) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        RandomSource random(seed);
        int gaps = 0;
        for (const int step : monthSteps(bootMoments({Interval::storedFiveYears}, random))) {
            // Sixty months without a boot make a step of 61, from the last month before the pause
            // to the first one after it.
            ASSERT_TRUE(step == 1 || step == 61) << step;
            gaps += step == 61 ? 1 : 0;
        }
        EXPECT_EQ(1, gaps) << "seed " << seed;
    }
}

TEST(BiosDamage, WhatABootLeaves) {
    // The two boots lie on either side of the midnight at which the battery dies, so the same
    // fault leaves the first clock alone and resets the second.
    const Moment early = momentOf(CivilDate{2028, 12, 24}, 12 * 3600);
    const Moment late = momentOf(CivilDate{2028, 12, 25}, 12 * 3600);
    struct Case {
        Fault fault;
        Moment boot;
        std::array<uint8_t, 7> expected;
    };
    const Case cases[] = {
        {Fault::healthy, late, {0x20, 0x28, 0x12, 0x25, 0x12, 0x00, 0x00}},
        {Fault::jumpTo2094Always, late, {0x20, 0x94, 0x12, 0x25, 0x12, 0x00, 0x00}},
        {Fault::stuckYear, late, {0x20, 0x26, 0x12, 0x25, 0x12, 0x00, 0x00}},
        {Fault::deadBattery1980, early, {0x20, 0x28, 0x12, 0x24, 0x12, 0x00, 0x00}},
        {Fault::deadBattery1980, late, {0x19, 0x80, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {Fault::deadBattery2000, late, {0x20, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        RtcClock clock = clockAt(c.boot);
        // The seed does not matter here: none of the listed faults draws a number.
        RandomSource random(1);
        damageAtBoot(c.fault, clock, c.boot, random);
        EXPECT_EQ(c.expected, bytesOf(clock)) << faultKey(c.fault);
    }
}

TEST(BiosDamage, SometimesAtAboutThirtyPercent) {
    RandomSource random(11);
    int damaged = 0;
    for (int boot = 0; boot < 10000; ++boot) {
        // A fresh clock for each round, because a jump stays in the year fields and would be
        // counted again; the random source runs on through all rounds.
        RtcClock clock = clockAt(installMoment());
        damageAtBoot(Fault::jumpTo2094Sometimes, clock, installMoment(), random);
        damaged += fullYear(clock) == 2094 ? 1 : 0;
    }
    // The standard deviation is the root of 10000 * 0.3 * 0.7, about 46, so 200 allows more than
    // four of them.
    EXPECT_NEAR(3000, damaged, 200);
}

}  // namespace
}  // namespace lifetime
