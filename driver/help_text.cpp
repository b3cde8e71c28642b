#include "driver/help_text.h"

#include "driver/year_window.h"

// The support address is a build setting; line 13 names it and ends with a full stop.
const TextView kSupportAddress = literalText(YEARKEEP_SUPPORT_ADDRESS);

namespace {

// Help line 10 names the run's window of valid years, which the run writes into it at its start.
char windowLine[] = "Dates outside 1999-2020 are assumed to be invalid; repairs are attempted !.";
constexpr int kWindowPlace = 14;

}  // namespace

void nameWindowInHelp(YearWindow window) {
    writeWindow(window, windowLine + kWindowPlace);
}

const TextView kHelpLines[kHelpLineCount] = {
    literalText("This program should normally be run from the start of your AUTOEXEC.BAT."),
    literalText("It merely checks the YEAR in the PC, and tries to repair it if it's damaged."),
    literalText("It creates or updates a file: C:\\YEARKEEP.DAT, where it holds the most recent"),
    literalText("valid date."),
    literalText("For the very first run, or if the PC date gets totally corrupted, then"),
    literalText("  - Set the PC date correctly, using DATE."),
    literalText("  - Delete the C:\\YEARKEEP.DAT file (if it exists)."),
    literalText("  - Run the program manually."),
    literalText("This fix assumes the PC is booted at least a few times throughout each year."),
    literalText(windowLine),
    literalText(""),
    literalText("Put /Q in the command-line to suppress these lines."),
    literalText("If you have problems, please send details to: " YEARKEEP_SUPPORT_ADDRESS "."),
    literalText("                                                                Best of Luck !."),
    literalText(""),
};
