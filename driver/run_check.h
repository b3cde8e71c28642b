#pragma once
#include <stdint.h>

#include "platform/text_view.h"

// Whether the command tail holds "/Q" in either case, anywhere before its first CR or NUL.
bool isQuietCommandLine(TextView commandLine);

// The run from the quiet test to the judgement of the year; it ends the run on every path.
[[noreturn]] void runCheck();
