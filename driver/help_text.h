#pragma once
#include "platform/program_texts.h"
#include "platform/valid_years.h"

// The address that help line 13 names on a PC: a build setting (YEARKEEP_SUPPORT_ADDRESS).
extern const TextView kSupportAddress;

// The help lines, one printing step each, the window's line with the years of the run's window.
void printHelpLines(YearWindow window);
