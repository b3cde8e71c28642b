/*
 * Prints the help lines in order, filling the window's years into one of them.
 */
#include "driver/help_text.h"

#include "console/console.h"
#include "driver/print_steps.h"

const TextView kSupportAddress = literalText(YEARKEEP_SUPPORT_ADDRESS);

void printHelpLines(YearWindow window) {
    for (int16_t index = 0; index < kHelpLineCount; ++index) {
        if (index != kWindowHelpLine) {
            printLineStep(kHelpLines[index]);
            continue;
        }
        const int16_t years[2] = {window.first, window.last};
        // The view printed below points into this buffer, so both stay in one scope.
        LineText windowLine;
        formatFields(kHelpLines[index], years, 2, windowLine);
        printLineStep(windowLine.view());
    }
}
