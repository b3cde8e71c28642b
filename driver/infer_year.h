#pragma once
#include <stdint.h>

// The year to write back: the stored year or a neighbour of it, judged from the stored month
// and the month the clock shows now. Raises error 6 on overflow.
int16_t inferYear(int16_t storedYear, int16_t storedMonth, int16_t rtcMonth);
