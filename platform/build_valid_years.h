#pragma once
// The windows of valid years that the backends start from.
#include "platform/valid_years.h"

// The program's own window, which the simulated PC keeps whatever window a build sets.
constexpr int16_t kFirstValidYear = 1999;
constexpr int16_t kLastValidYear = 2020;

// The build's window: YEARKEEP_VALID_YEARS (CMakeLists.txt), which CMake checks and hands to
// every target as its two years; the DOS program and the Linux command start from it.
#if !defined(YEARKEEP_FIRST_VALID_YEAR) || !defined(YEARKEEP_LAST_VALID_YEAR)
#error "the build defines YEARKEEP_FIRST_VALID_YEAR and YEARKEEP_LAST_VALID_YEAR"
#endif
constexpr YearWindow kBuildValidYears{YEARKEEP_FIRST_VALID_YEAR, YEARKEEP_LAST_VALID_YEAR};

// The years DOS keeps a date for, which also bound the simulated PC's window.
constexpr YearWindow kDosSettableYears{1980, 2099};
