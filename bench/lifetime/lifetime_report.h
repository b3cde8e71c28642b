#pragma once
// The results as Markdown tables, one per window, and as JSON.
#include <cstdint>
#include <string>
#include <vector>

#include "bench/lifetime/lifetime_grid.h"

namespace lifetime {

struct RunDescription {
    uint64_t seed;
    int lifetimes;  // per setting
};

std::string markdownTables(const RunDescription& run, const std::vector<SettingResult>& results);
std::string jsonReport(const RunDescription& run, const std::vector<SettingResult>& results);

// The share of right-year boots in tenths of a percent, rounded down: 1000 only when every
// boot had the right year.
long rightYearPermille(const SettingResult& result);

}  // namespace lifetime
