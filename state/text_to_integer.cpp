// Stand-in: replaced by the number conversion proper.
#include "state/text_to_integer.h"

int16_t textToInteger(TextView) { return 0; }
