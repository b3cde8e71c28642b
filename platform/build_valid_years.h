#pragma once
// The backends' default window: 1999 to 2020 unless the build sets YEARKEEP_VALID_YEARS, which
// CMake checks and hands over as its two years.
#include "platform/valid_years.h"

constexpr int16_t kFirstValidYear = 1999;
constexpr int16_t kLastValidYear = 2020;

#if defined(YEARKEEP_FIRST_VALID_YEAR) && defined(YEARKEEP_LAST_VALID_YEAR)
constexpr YearWindow kBuildValidYears{YEARKEEP_FIRST_VALID_YEAR, YEARKEEP_LAST_VALID_YEAR};
#else
constexpr YearWindow kBuildValidYears{kFirstValidYear, kLastValidYear};
#endif

// The years DOS keeps a date for, which also bound the simulated PC's window.
constexpr YearWindow kDosSettableYears{1980, 2099};
