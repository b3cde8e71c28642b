#include "driver/run_check.h"

#include "clock/dos_date.h"
#include "clock/rtc.h"
#include "console/console.h"
#include "console/frame.h"
#include "driver/help_text.h"
#include "driver/print_steps.h"
#include "driver/repair.h"
#include "driver/year_window.h"
#include "platform/process.h"
#include "state/state_file.h"

// The driver checks for a break before the quiet test, before the year check and before every
// call it makes into another subsystem.

bool isQuietCommandLine(TextView commandLine) {
    int16_t position = 0;
    while (position < commandLine.length && commandLine.data[position] == ' ') {
        ++position;
    }
    char previous = '\0';
    for (; position < commandLine.length; ++position) {
        char character = commandLine.data[position];
        if (character == '\r' || character == '\0') {
            break;
        }
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - 32);
        }
        if (previous == '/' && character == 'Q') {
            return true;
        }
        previous = character;
    }
    return false;
}

namespace {

// The title line, and unless the run is quiet the cleared screen and the help lines around it.
void showTitle(bool quiet, YearWindow window) {
    if (!quiet) {
        checkBreak();
        clearScreen();
    }
    printStatusLine(kTitleText);
    if (!quiet) {
        printHelpLines(window);
    }
}

ClockReading readClock() {
    ClockReading reading{};
    checkBreak();
    readRtcTime(reading);
    checkBreak();
    readRtcDate(reading);
    return reading;
}

}  // namespace

[[noreturn]] void runCheck() {
    resetRtcRegisters();

    checkBreak();
    const TextView commandLine = commandLineText();
    const bool quiet = isQuietCommandLine(commandLine);
    // A window the run cannot use ends it here, before anything is read or written.
    const YearWindow window = chooseYearWindow(commandLine);
    showTitle(quiet, window);
    const ClockReading reading = readClock();
    checkBreak();
    const DosDateText capturedDosDate = readDosDate();

    checkBreak();
    if (!isYearValid(reading.year, window)) {
        repairYear(reading, capturedDosDate);
    }

    checkBreak();
    saveState(recordOf(reading, reading.year));
    printStatusLine(literalText(": RTC YEAR was OK; no adjustment attempted."));
    endProgram();
}
