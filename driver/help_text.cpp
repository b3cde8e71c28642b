/*
 * Takes the support address from the build setting and writes the year window into the help.
 */
#include "driver/help_text.h"

#include "driver/year_window.h"

const TextView kSupportAddress = literalText(YEARKEEP_SUPPORT_ADDRESS);

void nameWindowInHelp(YearWindow window) {
    writeWindow(window, kHelpWindowPlace);
}
