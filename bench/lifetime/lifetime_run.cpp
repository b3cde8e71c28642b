/*
 * Simulates one PC from its installation to its last boot and tallies how often the year came out
 * right. Two things carry over from boot to boot: the clock, which runs on, is damaged and then
 * goes through the program, and the state file in the drive folder. The loop must follow the boots
 * in time order, since each step advances the clock by the gap since the last.
 */
#include "bench/lifetime/lifetime_run.h"

#include <fstream>
#include <string>

#include "platform/sim/sim_run.h"

namespace lifetime {

namespace {

// The record written by hand at the installation, with the clock set right: the line that the
// user guides show, for the installation's date at noon.
std::string seedRecord() {
    return " " + std::to_string(kInstallDate.year) + " , " + std::to_string(kInstallDate.month) +
           " , " + std::to_string(kInstallDate.day) + " , 12 , 0 , 0 \r\n";
}

// DOS takes its date from the clock at boot when the clock holds a date it keeps, else it
// starts at 01-01-1980.
SystemDate dosDateAtBoot(const RtcClock& clock) {
    const int year = fullYear(clock);
    // The month is tested before daysInMonth is called, because that function indexes a table with
    // it.
    if (year < 1980 || year > 2099 || clock.month < 1 || clock.month > 12 || clock.day < 1 ||
        clock.day > daysInMonth(year, clock.month)) {
        return SystemDate{1980, 1, 1};
    }
    return SystemDate{int16_t(year), int16_t(clock.month), int16_t(clock.day)};
}

// Searches row by row, so a text broken across two rows is not found.
bool screenShows(const sim::SimResult& result, const std::string& text) {
    for (const std::string& row : result.screen) {
        if (row.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

LifetimeOutcome runLifetime(const Setting& setting, uint64_t seed,
                            const std::filesystem::path& driveC) {
    RandomSource random(seed);
    // Schedule and damage draw from the same generator, so changing the number or order of draws
    // changes the lifetime a seed gives.
    const std::vector<Moment> boots = bootMoments(setting.schedule, random);
    // The temporary stream closes at the end of the statement, so the record is written before the
    // first boot.
    std::ofstream(driveC / "YEARKEEP.DAT", std::ios::binary | std::ios::trunc) << seedRecord();

    sim::SimConfig config;
    config.driveC = driveC;
    config.commandTail = " /Q /Y:" + windowText(setting.window);
    config.maxPolls = 1000;

    LifetimeOutcome outcome;
    Moment previous = installMoment();
    RtcClock clock = clockAt(previous);
    long wrongStreak = 0;
    for (const Moment boot : boots) {
        runOn(clock, boot - previous);
        previous = boot;
        damageAtBoot(setting.fault, clock, boot, random);
        // Taken after the damage and before the program runs, as the program may correct the
        // clock.
        const int readYear = fullYear(clock);
        config.rtcBytes = bytesOf(clock);
        config.dosDate = dosDateAtBoot(clock);

        const sim::SimResult result = sim::runSimulated(config);
        // The next boot starts from the clock as the program left it, right or wrong.
        clock = clockOf(result.rtcBytes);

        const int trueYear = dateOf(boot).year;
        ++outcome.boots;
        if (fullYear(clock) == trueYear && result.dosDate.year == trueYear) {
            ++outcome.rightYearBoots;
            // Wrong, wrong, right, wrong leaves a longest streak of 2.
            wrongStreak = 0;
        } else if (++wrongStreak > outcome.longestWrongStreak) {
            outcome.longestWrongStreak = wrongStreak;
        }
        if (readYear != trueYear && screenShows(result, ": RTC YEAR was OK;")) {
            outcome.wrongYearRecordedValid = true;
        }
        if (result.stillWaiting) {
            outcome.waitedForKey = true;
        }
    }
    return outcome;
}

}  // namespace lifetime
