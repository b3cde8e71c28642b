#pragma once
#include "platform/program_texts.h"
#include "platform/valid_years.h"

// The address that help line 13 names on a PC: a build setting (YEARKEEP_SUPPORT_ADDRESS).
extern const TextView kSupportAddress;

// The help names the window of valid years; the run renders it before the help is shown.
void nameWindowInHelp(YearWindow window);
