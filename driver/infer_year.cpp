// Stand-in: replaced by the inference proper.
#include "driver/infer_year.h"

int16_t inferYear(int16_t storedYear, int16_t, int16_t) { return storedYear; }
