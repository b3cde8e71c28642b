#pragma once
#include <stdint.h>

#include "platform/text_view.h"

// The words of the program's lines that belong to the system it runs on: its name, the title,
// the help, the change line, the record's place, the system's own date, the first-run steps and the
// form of the error report. A PC (the DOS program and the simulated PC) has the DOS program's
// texts; the Linux command names itself, its paths and the system clock in its own words. The other
// status lines are the core's, after the label.

// The name that begins every line the program prints about itself.
extern const TextView ProgramLabel;
// The rest of the title line, after the label.
extern const TextView kTitleText;

// The help lines. The one at kWindowHelpLine is a template whose two "####" fields take the
// first and the last year of the run's window of valid years.
constexpr int kHelpLineCount = 15;
constexpr int kWindowHelpLine = 9;
extern const TextView kHelpLines[kHelpLineCount];

// The change line of a repair, whose six "#" groups take the month, day and year before and
// after; it begins with the program label, which holds no field character.
extern const TextView kChangeLineTemplate;

// The record as the missing-file line names it, then the rest of that line, which may name why
// the file could not be opened.
TextView shownStatePath();
TextView missingStateText();
// The numbered steps of a manual first run, then the prompt of the ESC wait (it stays open).
struct TextLines {
    const TextView* lines;
    int16_t count;
};
TextLines firstRunSteps();
TextView escPromptText();

// The line of a changed system date: after the label, before the old date; after the new date.
extern const TextView kSystemDateChangedText;
extern const TextView kSystemDateFormatText;

// The error report: what stands before the error's message, and the text between the message
// and the location of the failing step; no location is shown when that text is empty.
extern const TextView kReportLead;
TextView reportLocationText();
