/*
 * Replaces a wrong clock year with one inferred from the last saved record. repairYear loads that
 * record, sets the clock, saves the new record and prints the change, with a second line if the
 * DOS date was adjusted too. When no record can be loaded, control goes to reportMissingState
 * instead, which prints the first-run steps and waits for ESC. Both paths end the run.
 */
#include "driver/repair.h"

#include "console/console.h"
#include "console/frame.h"
#include "driver/infer_year.h"
#include "driver/print_steps.h"
#include "platform/program_texts.h"
#include "state/buffered_file.h"
#include "state/state_file.h"

// As in the rest of the run, a break check stands before every call into another subsystem.

namespace {

constexpr char kEscape = 27;

void missingStateHandler() {
    reportMissingState();
}

// The guarded load: only the open runs under the trap, whose handler is the missing-file path.
StateRecord loadStoredRecord() {
    checkBreak();
    armErrorTrap(missingStateHandler);
    openStateForReading();
    // Disarmed before the load, so that an error while reading is reported as itself and not as a
    // missing file.
    disarmErrorTrap();

    StateRecord stored{};
    checkBreak();
    if (!loadOpenedState(stored)) {
        reportMissingState();  // an empty file: it is still open, and that path closes it
    }
    checkBreak();
    closeAllFiles();
    return stored;
}

void printChangeLine(const ClockReading& reading, int16_t newYear) {
    const int16_t values[6] = {reading.month, reading.day, reading.year,
                               reading.month, reading.day, newYear};
    LineText line;
    checkBreak();
    formatFields(kChangeLineTemplate, values, 6, line);
    printLineStep(line.view());
}

void printDosLine(const DosDateText& capturedDosDate) {
    checkBreak();
    const DosDateText now = readDosDate();
    printLabelledText(kSystemDateChangedText);
    printTextStep(capturedDosDate.view());
    printTextStep(literalText(" to "));
    printTextStep(now.view());
    printLineStep(kSystemDateFormatText);
}

}  // namespace

[[noreturn]] void repairYear(const ClockReading& reading, const DosDateText& capturedDosDate) {
    const StateRecord stored = loadStoredRecord();

    checkBreak();
    // A record of month 12 in 2024 and a clock in month 1 give 2025; a record of month 1 in 2024
    // and a clock in month 12 give 2023.
    const int16_t newYear = inferYear(stored.year, stored.month, reading.month);
    checkBreak();
    writeRtcDate(newYear, reading.month, reading.day);
    checkBreak();
    // Saved only after the clock is set, so an error raised while setting it leaves the old record
    // in place.
    saveState(recordOf(reading, newYear));
    printChangeLine(reading, newYear);

    checkBreak();
    if (adjustDosDateToClock(capturedDosDate, newYear, reading.month, reading.day)) {
        printDosLine(capturedDosDate);
    }
    endProgram();
}

[[noreturn]] void reportMissingState() {
    checkBreak();
    closeAllFiles();
    printLabelledText(literalText(": "));
    printTextStep(shownStatePath());
    printLineStep(missingStateText());
    const TextLines steps = firstRunSteps();
    for (int16_t i = 0; i < steps.count; ++i) {
        printLineStep(steps.lines[i]);
    }
    printTextStep(escPromptText());
    waitForEsc();
    printLineStep(literalText(""));
    endProgram();
}

void waitForEsc() {
    checkBreak();
    // Redirected input never gives an empty key, so there this loop reads on until pollKey meets
    // the end of input and ends the run.
    while (pollKey().length != 0) {
    }
    checkBreak();
    for (;;) {
        const PolledKey key = pollKey();
        if (key.length == 1 && key.text[0] == kEscape) {
            break;
        }
    }
    checkBreak();
}
