/*
 * Turns a benchmark setting into what one simulated lifetime needs: the moments of its boots and
 * the change a boot makes to the clock. bootMoments picks a loop over days or over months, which
 * steps on from the installation, draws a time of day for each boot and stops at the first moment
 * not before endMoment. damageAtBoot edits the clock in place for one such moment. Both draw from
 * the caller's RandomSource, so the order of calls on one source decides which numbers each gets.
 */
#include "bench/lifetime/settings.h"

namespace lifetime {

Moment installMoment() {
    return momentOf(kInstallDate, 12 * 3600);
}

namespace {

// The end is exclusive: a boot at exactly 2046-12-25 12:00:00 is no longer part of the lifetime.
Moment endMoment() {
    return momentOf(
        CivilDate{kInstallDate.year + kLifetimeYears, kInstallDate.month, kInstallDate.day},
        12 * 3600);
}

// The PC is started at some time of the day between 07:00 and 23:00.
int64_t secondOfBoot(RandomSource& random) {
    // The latest draw is 22:59:59 and the earliest on the next day 07:00:00, so boots on
    // consecutive days stay in order, at least eight hours apart.
    return random.between(7 * 3600, 23 * 3600 - 1);
}

std::vector<Moment> everyDays(int step, RandomSource& random) {
    std::vector<Moment> boots;
    const int64_t first = daysFromCivil(kInstallDate);
    // Starting one step after the installation day keeps every boot later than the installation.
    // With a step of 7 the last boot falls on day 7301 of 7305, which makes 1043 boots.
    for (int64_t day = first + step;; day += step) {
        const Moment boot = day * kSecondsPerDay + secondOfBoot(random);
        if (boot >= endMoment()) {
            return boots;
        }
        boots.push_back(boot);
    }
}

// Boots on a day of the month from 1 to 28, `step` months apart; `gap` draws the step each
// time when set, and the months from `pauseFrom` on for `pauseMonths` have no boot.
template <typename Step>
std::vector<Moment> everyMonths(Step step, RandomSource& random, int pauseFrom = -1,
                                int pauseMonths = 0) {
    std::vector<Moment> boots;
    // `step` must give at least 1: the loop ends only when `months` has carried a boot to the end.
    // No two boots share a month, so the drawn days cannot put them out of order.
    for (int months = step(random);; months += step(random)) {
        // A skipped month draws no day and no time. With the defaults -1 and 0 the condition is
        // never true.
        if (months >= pauseFrom && months < pauseFrom + pauseMonths) {
            continue;
        }
        const CivilDate date = monthsLater(kInstallDate, months, random.between(1, 28));
        const Moment boot = momentOf(date, secondOfBoot(random));
        if (boot >= endMoment()) {
            return boots;
        }
        boots.push_back(boot);
    }
}

}  // namespace

const std::vector<Fault>& allFaults() {
    static const std::vector<Fault> kFaults = {
        Fault::healthy,
        Fault::jumpTo2094Always,
        Fault::jumpTo2094Sometimes,
        Fault::stuckYear,
        Fault::deadBattery1980,
        Fault::deadBattery2000,
        Fault::randomYearSometimes,
    };
    return kFaults;
}

// The months count even where the interval does not use them: {daily, 3} differs from the {daily}
// of allSchedules, whose months are 0.
bool operator==(const Schedule& a, const Schedule& b) {
    return a.interval == b.interval && a.months == b.months;
}

bool operator==(const Window& a, const Window& b) {
    return a.first == b.first && a.last == b.last;
}

const std::vector<Schedule>& allSchedules() {
    static const std::vector<Schedule> kSchedules = {
        {Interval::daily},           {Interval::weekly},          {Interval::everyMonths, 1},
        {Interval::everyMonths, 6},  {Interval::everyMonths, 11}, {Interval::longGaps},
        {Interval::storedFiveYears},
    };
    return kSchedules;
}

const std::vector<Window>& allWindows() {
    static const std::vector<Window> kWindows = {{1999, 2020}, {2021, 2093}, {1999, 2099}};
    return kWindows;
}

namespace {

struct FaultName {
    Fault fault;
    const char* key;
    const char* label;
};

// Each Fault needs a row, since nameOf falls back to the first one, the healthy clock. The labels
// spell out 30 % and 2026 by hand and must follow kSometimesPercent and kStuckYear.
const FaultName kFaultNames[] = {
    {Fault::healthy, "healthy", "healthy clock"},
    {Fault::jumpTo2094Always, "2094-every-boot", "2094 at every boot"},
    {Fault::jumpTo2094Sometimes, "2094-some-boots", "2094 at 30 % of boots"},
    {Fault::stuckYear, "stuck-year", "stuck at 2026"},
    {Fault::deadBattery1980, "dead-battery-1980", "dead battery, 1980-01-01"},
    {Fault::deadBattery2000, "dead-battery-2000", "dead battery, 2000-01-01"},
    {Fault::randomYearSometimes, "random-year-some-boots", "random year at 30 % of boots"},
};

const FaultName& nameOf(Fault fault) {
    for (const FaultName& name : kFaultNames) {
        if (name.fault == fault) {
            return name;
        }
    }
    return kFaultNames[0];
}

// A schedule's name, for JSON with hyphens, for the tables with blanks.
std::string scheduleName(const Schedule& schedule, bool forTable) {
    const char* blank = forTable ? " " : "-";
    switch (schedule.interval) {
        case Interval::daily:
            return "daily";
        case Interval::weekly:
            return "weekly";
        case Interval::everyMonths:
            return schedule.months == 1 ? "monthly"
                                        : std::to_string(schedule.months) + blank + "months";
        case Interval::longGaps:
            return forTable ? "13–24 months" : "13-24-months";
        case Interval::storedFiveYears:
            return std::string("stored") + blank + "5" + blank + "years";
    }
    return "";
}

}  // namespace

std::string faultKey(Fault fault) {
    return nameOf(fault).key;
}

std::string faultLabel(Fault fault) {
    return nameOf(fault).label;
}

std::string scheduleKey(const Schedule& schedule) {
    return scheduleName(schedule, false);
}

std::string scheduleLabel(const Schedule& schedule) {
    return scheduleName(schedule, true);
}

std::string windowText(Window window) {
    return std::to_string(window.first) + "-" + std::to_string(window.last);
}

bool isSafeSetting(const Setting& setting) {
    const bool safeFault = setting.fault == Fault::healthy ||
                           setting.fault == Fault::jumpTo2094Always ||
                           setting.fault == Fault::jumpTo2094Sometimes;
    // Of the month counts in allSchedules, 1 and 6 pass and 11 does not. Three faults, four
    // schedules and one window make 12 of the 7 * 7 * 3 = 147 combinations.
    const Schedule& schedule = setting.schedule;
    const bool safeInterval = schedule.interval == Interval::daily ||
                              schedule.interval == Interval::weekly ||
                              (schedule.interval == Interval::everyMonths && schedule.months <= 6);
    return safeFault && safeInterval && setting.window.first == 2021 && setting.window.last == 2093;
}

std::vector<Moment> bootMoments(const Schedule& schedule, RandomSource& random) {
    // Gives a constant month count the same call form as the drawn gap, so one template serves
    // both; it takes nothing from the random source.
    const auto fixed = [](int months) { return [months](RandomSource&) { return months; }; };
    switch (schedule.interval) {
        case Interval::daily:
            return everyDays(1, random);
        case Interval::weekly:
            return everyDays(7, random);
        case Interval::everyMonths:
            return everyMonths(fixed(schedule.months), random);
        case Interval::longGaps:
            return everyMonths([](RandomSource& r) { return r.between(13, 24); }, random);
        case Interval::storedFiveYears: {
            // Used monthly, then put away for five years somewhere between its third and its
            // fifteenth year, then used monthly again.
            const int pauseFrom = random.between(24, 12 * kLifetimeYears - 72);
            // A pause drawn at 24 drops months 24 to 83, so boots fall in months 23 and 84. The
            // latest start, 168, resumes at 228, before the end at 240.
            return everyMonths(fixed(1), random, pauseFrom, 60);
        }
    }
    return {};
}

void damageAtBoot(Fault fault, RtcClock& clock, Moment boot, RandomSource& random) {
    // Midnight at the start of 2028-12-25, so a boot at any time of that day already finds the
    // battery dead.
    const Moment batteryDies = momentOf(
        CivilDate{kInstallDate.year + kBatteryDiesAfterYears, kInstallDate.month, kInstallDate.day},
        0);
    switch (fault) {
        case Fault::healthy:
            return;
        case Fault::jumpTo2094Always:
            clock.century = 20;
            clock.yearOfCentury = 94;
            return;
        case Fault::jumpTo2094Sometimes:
            if (random.percentChance(kSometimesPercent)) {
                clock.century = 20;
                clock.yearOfCentury = 94;
            }
            return;
        case Fault::stuckYear:
            clock.century = kStuckYear / 100;
            clock.yearOfCentury = kStuckYear % 100;
            return;
        case Fault::deadBattery1980:
        case Fault::deadBattery2000:
            // The clock lost everything while the PC was off and starts again at the BIOS's
            // default date, at midnight.
            if (boot >= batteryDies) {
                // The defaults give 1 January at 00:00:00; only century and year differ between
                // the two faults. No state is kept, so each later boot resets the clock again.
                clock = RtcClock{};
                clock.century = fault == Fault::deadBattery1980 ? 19 : 20;
                clock.yearOfCentury = fault == Fault::deadBattery1980 ? 80 : 0;
            }
            return;
        case Fault::randomYearSometimes:
            if (random.percentChance(kSometimesPercent)) {
                const int year = random.between(1980, 2099);
                clock.century = year / 100;
                clock.yearOfCentury = year % 100;
            }
            return;
    }
}

}  // namespace lifetime
