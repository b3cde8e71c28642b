// The Linux command's words for its own lines: it names itself yearkeep, its record by the
// record's path and the system clock as the system clock, and its help is about the unit, the
// settings and the seeding of the record. Its ESC wait is only for a person at a terminal.
#include "platform/program_texts.h"

#include <string>
#include <vector>

#include "platform/posix/host.h"
#include "platform/posix/journal_lines.h"
#include "platform/posix/message_text.h"
#include "platform/posix/missing_record.h"
#include "platform/posix/terminal/terminal.h"

const TextView ProgramLabel = literalText("yearkeep");

const TextView kTitleText =
    literalText(": RTC year check and repair  --  version " YEARKEEP_VERSION);

namespace {

std::string shownPath;
posix::MissingRecord missingRecord;
std::vector<TextView> stepViews;

TextView viewOf(const std::string& text) {
    return TextView{text.data(), static_cast<int16_t>(text.size())};
}

}  // namespace

const TextView kHelpLines[kHelpLineCount] = {
    literalText("The unit yearkeep.service (without systemd: /etc/init.d/yearkeep) runs this at"),
    literalText("every boot, before the system clock is synchronized: it checks the year of the"),
    literalText("real-time clock (RTC), repairs a damaged year from the last valid date it"),
    literalText("recorded, and sets the system clock to the repaired RTC's date and time."),
    literalText("Settings (window of valid years, state folder, clock device) are read from the"),
    literalText("settings file that yearkeep --help names, by hand and at boot alike; an option"),
    literalText("on the command line wins over the environment, which wins over the file."),
    literalText("The record is written at install, at shutdown and daily by yearkeep --record"),
    literalText("when the system clock is valid, and synchronized or later than the record."),
    literalText("Years outside ####-#### count as damaged and are repaired from the record."),
    literalText(""),
    literalText("Put /Q in the command line to leave these lines out."),
    literalText("To write the first record by hand: set the system clock right, then"),
    literalText("  hwclock --systohc, then yearkeep --record."),
    literalText(""),
};

const TextView kChangeLineTemplate =
    literalText("yearkeep: RTC date changed from ##/##/#### to ##/##/#### [MM/DD/YYYY]");

// Only the missing-record line names the record: under systemd it and the steps after it are
// errors. It names why the record could not be read, and the steps begin with what mends that.
TextView shownStatePath() {
    posix::raiseLinePriority(posix::kJournalError);
    shownPath = posix::escapedForMessage(posix::recordPath());
    missingRecord = posix::missingRecordNow();
    stepViews.clear();
    for (const std::string& step : missingRecord.lines) {
        stepViews.push_back(viewOf(step));
    }
    return viewOf(shownPath);
}

TextView missingStateText() {
    return viewOf(missingRecord.rest);
}

TextLines firstRunSteps() {
    return TextLines{stepViews.data(), static_cast<int16_t>(stepViews.size())};
}

// Without a person at a terminal nothing waits for a key, and no prompt asks for one.
TextView escPromptText() {
    return posix::inputIsTerminal() ? literalText("[Press ESC to end] ") : literalText("");
}

const TextView kSystemDateChangedText = literalText(": system clock changed from ");
const TextView kSystemDateFormatText = literalText(" [MM-DD-YYYY]");

const TextView kReportLead = literalText("yearkeep: ");

// The code address is for the program's own developers: only a verbose run shows it.
TextView reportLocationText() {
    return posix::hostSettings().verbose ? literalText(" in module YEARKEEP at address ")
                                         : literalText("");
}
