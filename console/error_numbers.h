#pragma once
#include <stdint.h>

#include "console/error_list.h"

using ErrorNumber = int16_t;

// kErrorIllegalFunctionCall = 5 to kErrorUnprintable = 255, from the one list.
#define YEARKEEP_ERROR_NAME(name, number, message) constexpr ErrorNumber name = number;
YEARKEEP_ERROR_LIST(YEARKEEP_ERROR_NAME)
#undef YEARKEEP_ERROR_NAME

// The message of an error number; "Unprintable error" for a number without a row.
const char* errorMessage(ErrorNumber number);
