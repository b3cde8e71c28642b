#pragma once
#include <stdint.h>

#include "platform/text_view.h"

constexpr int16_t kFirstValidYear = 1999;
constexpr int16_t kLastValidYear = 2020;

// Whether the command tail holds "/Q" in either case, anywhere before its first CR or NUL.
bool isQuietCommandLine(TextView commandLine);
bool isYearValid(int16_t year);

// The run from the quiet test to the judgement of the year; it ends the run on every path.
[[noreturn]] void runCheck();
