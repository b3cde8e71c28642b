#pragma once
#include "platform/text_view.h"

constexpr TextView kTitleText =
    literalText(": RTC YEAR Adjustment (eg, for Award BIOS 4.50G, etc)  --  Ver 1.4");

#ifndef YEARKEEP_SUPPORT_ADDRESS
#define YEARKEEP_SUPPORT_ADDRESS "yearkeep-support@example.org"
#endif

// The address that help line 13 names: a build setting (YEARKEEP_SUPPORT_ADDRESS).
constexpr TextView kSupportAddress = literalText(YEARKEEP_SUPPORT_ADDRESS);

constexpr int kHelpLineCount = 15;
extern const TextView kHelpLines[kHelpLineCount];
