#pragma once
#include <stdint.h>

// Ending the run: neither call ends it; both always return.

// The window of plausible years, both ends inclusive.
struct YearWindow {
    int16_t first;
    int16_t last;
};

// The window of a run whose command tail sets none: the DOS program's is the build's
// YEARKEEP_VALID_YEARS, the simulated PC's its configuration's, the Linux command's its settings'.
YearWindow defaultValidYears();

// The years that this platform's clock and date services hold; every window lies within them.
YearWindow settableValidYears();
