#pragma once
// The three axes of the benchmark: how the BIOS damages the clock, how often the PC is
// started, and the window of valid years that the boot line gives.
#include <string>
#include <vector>

#include "bench/lifetime/calendar.h"
#include "bench/lifetime/random_source.h"
#include "bench/lifetime/rtc_clock.h"

namespace lifetime {

enum class Fault {
    healthy,
    jumpTo2094Always,
    jumpTo2094Sometimes,
    stuckYear,
    deadBattery1980,
    deadBattery2000,
    randomYearSometimes,
};

// How often the PC is started: every day or week, every so many calendar months (on a day of
// the month drawn from 1 to 28), at gaps drawn from 13 to 24 months, or monthly with five years
// in store somewhere in the middle.
enum class Interval {
    daily,
    weekly,
    everyMonths,
    longGaps,
    storedFiveYears,
};

struct Schedule {
    Interval interval;
    int months = 0;  // of everyMonths
};

bool operator==(const Schedule& a, const Schedule& b);

struct Window {
    int first;
    int last;
};

bool operator==(const Window& a, const Window& b);

struct Setting {
    Fault fault;
    Schedule schedule;
    Window window;
};

// Every lifetime starts here, with the clock set right and the record seeded at noon, and lasts
// kLifetimeYears years.
constexpr CivilDate kInstallDate{2026, 12, 25};
constexpr int kLifetimeYears = 20;
Moment installMoment();
// The year a stuck BIOS puts back at every boot: the last one it knew, the year of the
// installation.
constexpr int kStuckYear = 2026;
// The share of boots at which the faults that strike only sometimes strike.
constexpr int kSometimesPercent = 30;
// A dead battery from the third year of the lifetime on.
constexpr int kBatteryDiesAfterYears = 2;

const std::vector<Fault>& allFaults();
const std::vector<Schedule>& allSchedules();
const std::vector<Window>& allWindows();

// Names for the tables: a short key for JSON and a label for the Markdown table.
std::string faultKey(Fault fault);
std::string faultLabel(Fault fault);
std::string scheduleKey(const Schedule& schedule);
std::string scheduleLabel(const Schedule& schedule);
std::string windowText(Window window);

// The settings that must keep the right year at every boot: the window 2021-2093, starts at
// most six months apart, a healthy clock or one that jumps to 2094.
bool isSafeSetting(const Setting& setting);

// The moments of a lifetime's boots, in order, all after the installation and before its end.
std::vector<Moment> bootMoments(const Schedule& schedule, RandomSource& random);

// What the BIOS does to the clock as the PC starts, before the boot line runs.
void damageAtBoot(Fault fault, RtcClock& clock, Moment boot, RandomSource& random);

}  // namespace lifetime
