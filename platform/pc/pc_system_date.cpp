// DOS keeps its own month and day: after a repair its date takes only a year that differs.
#include "platform/system_date.h"

const bool kSystemDateFollowsClock = false;
