#pragma once
#include "platform/text_view.h"

constexpr TextView kTitleText =
    literalText(": RTC YEAR Adjustment (eg, for Award BIOS 4.50G, etc)  --  Ver 1.4");

constexpr int kHelpLineCount = 15;
extern const TextView kHelpLines[kHelpLineCount];
