#pragma once
// The settings of a run, their lifetimes shared out over worker processes, and the sums per
// setting. The simulated PC is one machine per process, so each worker is a process of its own
// with its own drive C:.
#include <cstdint>
#include <vector>

#include "bench/lifetime/lifetime_run.h"
#include "bench/lifetime/settings.h"

namespace lifetime {

struct SettingResult {
    Setting setting;
    int lifetimes = 0;
    long boots = 0;
    long rightYearBoots = 0;
    long longestWrongStreak = 0;
    bool wrongYearRecordedValid = false;
    bool waitedForKey = false;
};

enum class Grid {
    all,         // every setting of the three axes
    safeOnly,    // the settings that must keep the right year at every boot
    monthSweep,  // healthy and 2094 at every boot, starts every 1 to 12 months
};

// The settings of a grid, window by window, fault by fault.
std::vector<Setting> gridSettings(Grid grid);

// Runs `lifetimes` lifetimes of every setting in `jobs` processes (1: in this process).
std::vector<SettingResult> runGrid(const std::vector<Setting>& settings, int lifetimes,
                                   uint64_t seed, int jobs);

}  // namespace lifetime
