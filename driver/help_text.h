#pragma once
#include "platform/text_view.h"
#include "platform/valid_years.h"

// The name that begins every line the program prints about itself.
constexpr TextView ProgramLabel = literalText("YEARKEEP.EXE");

constexpr TextView kTitleText =
    literalText(": RTC YEAR Adjustment (eg, for Award BIOS 4.50G, etc)  --  Ver 1.4");

// The address that help line 13 names: a build setting (YEARKEEP_SUPPORT_ADDRESS), which only
// help_text.cpp sees.
extern const TextView kSupportAddress;

constexpr int kHelpLineCount = 15;
extern const TextView kHelpLines[kHelpLineCount];
// Line 10 names the window of valid years; the run renders it before the help is shown.
void nameWindowInHelp(YearWindow window);
