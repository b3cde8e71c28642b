#pragma once
// One lifetime of a PC: the boots of its schedule in order, each running the unchanged program
// on the simulated PC with the clock the BIOS left and the record of the boot before.
#include <cstdint>
#include <filesystem>

#include "bench/lifetime/settings.h"

namespace lifetime {

struct LifetimeOutcome {
    long boots = 0;
    // Boots after which both the clock and the DOS date showed the true year.
    long rightYearBoots = 0;
    long longestWrongStreak = 0;  // boots in a row
    // A boot took a wrong year as valid and recorded it.
    bool wrongYearRecordedValid = false;
    // A boot stopped to wait for a key: the first-run instructions or an error report.
    bool waitedForKey = false;
};

// Runs one lifetime with drive C: in `driveC`, whose state file it replaces.
LifetimeOutcome runLifetime(const Setting& setting, uint64_t seed,
                            const std::filesystem::path& driveC);

}  // namespace lifetime
