// The texts of the DOS program, which the simulated PC shows as well.
#include "platform/program_texts.h"
#include "state/state_file.h"

// Supplies the wording that the DOS build shows, partly as constants and partly through small
// functions that return a view or a list of lines. Nothing is formatted or printed here. Several
// texts are fragments whose leading colon or outer spaces serve as the joints when they are put
// together, so trimming one would run the words together.
const TextView ProgramLabel = literalText("YEARKEEP.EXE");

const TextView kTitleText =
    literalText(": RTC YEAR Adjustment (eg, for Award BIOS 4.50G, etc)  --  Ver 1.4");

// The support address is a build setting (YEARKEEP_SUPPORT_ADDRESS); line 13 names it and ends
// with a full stop.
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
    literalText("Dates outside ####-#### are assumed to be invalid; repairs are attempted !."),
    literalText(""),
    literalText("Put /Q in the command-line to suppress these lines."),
    literalText("If you have problems, please send details to: " YEARKEEP_SUPPORT_ADDRESS "."),
    literalText("                                                                Best of Luck !."),
    literalText(""),
};

// Each # holds the place of one digit, in two dates of two, two and four digits; the program's
// name is already part of the line.
const TextView kChangeLineTemplate =
    literalText("YEARKEEP.EXE: RTC date changed from ##/##/#### to ##/##/#### [MM/DD/YYYY]");

TextView shownStatePath() {
    return StatePath;
}

// The leading space lets the text follow a file name, as in "C:\YEARKEEP.DAT file missing."
TextView missingStateText() {
    return literalText(" file missing. Please perform the following steps:");
}

namespace {

const TextView kFirstRunSteps[] = {
    literalText("  1. Press ESC to exit this program."),
    literalText("  2. Then ensure that the computers DATE and TIME are set correctly."),
    literalText("  3. Then re-run this program manually."),
};

}  // namespace

// The count is written by hand and must change with kFirstRunSteps: a fourth step added there
// alone would be left out.
TextLines firstRunSteps() {
    return TextLines{kFirstRunSteps, 3};
}

TextView escPromptText() {
    return literalText("[Press ESC now] ");
}

const TextView kSystemDateChangedText = literalText(": DOS date changed from ");
const TextView kSystemDateFormatText = literalText(" [MM-DD-YYYY]");

const TextView kReportLead = literalText("\r\n");

// Ends with a space so that the address can follow directly.
TextView reportLocationText() {
    return literalText(" in module YEARKEEP at address ");
}
