#pragma once
#include <stdint.h>

// Ending the run: neither call ends it; both always return.

// The window of plausible years, both ends inclusive.
struct YearWindow {
    int16_t first;
    int16_t last;
};

// The window of a run whose command tail sets none: the build's setting, or on Linux the
// --valid-years option; without either, 1999 to 2020.
YearWindow defaultValidYears();

// The years that this platform's clock and date services hold; every window lies within them.
YearWindow settableValidYears();
