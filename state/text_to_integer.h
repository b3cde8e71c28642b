#pragma once
#include <stdint.h>

#include "platform/text_view.h"

// The value of one item of the state file by the system's number rules; raises error 6
// "Overflow" or 13 "Type mismatch".
int16_t textToInteger(TextView text);
