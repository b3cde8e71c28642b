// yearkeep --record: the system clock's date and time, in the RTC's time scale, become the record
// when the clock can be trusted, so that the record never grows old while the machine runs and
// the first one is written without a hand run. It never sets a clock.
#include "platform/posix/record_date.h"

#include <sys/stat.h>
#include <sys/timex.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "console/frame.h"
#include "driver/program.h"
#include "driver/year_window.h"
#include "platform/posix/clock/rtc_time_scale.h"
#include "platform/posix/explanations.h"
#include "platform/posix/files/state_folder.h"
#include "platform/posix/host.h"
#include "platform/posix/journal_lines.h"
#include "platform/posix/message_text.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/process.h"
#include "state/buffered_file.h"
#include "state/state_file.h"

namespace posix {

namespace {

// The reading of the system clock that the run records, and why it may.
ClockFields reading{};
std::string clockShown;
std::string trustedBecause;

// Whether the kernel counts its clock as synchronized, as a network time service leaves it.
bool kernelClockSynchronized() {
    timex state{};  // modes 0: read only
    const int result = adjtimex(&state);
    return result >= 0 && result != TIME_ERROR && (state.status & STA_UNSYNC) == 0;
}

ClockFields fieldsOfRecord(const StateRecord& record) {
    return ClockFields{record.year, record.month,  record.day,
                       record.hour, record.minute, record.second};
}

// Only a clock inside the window is recorded, and the window lies within the years the record's
// 16-bit values hold.
StateRecord recordOfFields(const ClockFields& fields) {
    return StateRecord{static_cast<int16_t>(fields.year),   static_cast<int16_t>(fields.month),
                       static_cast<int16_t>(fields.day),    static_cast<int16_t>(fields.hour),
                       static_cast<int16_t>(fields.minute), static_cast<int16_t>(fields.second)};
}

// The mode's lines are the host's own, written whole: a long path must not be broken where the
// console would break a line of the check.
void printRecordLine(const std::string& text) {
    writeOutput("yearkeep: " + escapedForMessage(text) + "\r\n");
}

[[noreturn]] void saveClock(const std::string& why) {
    saveState(recordOfFields(reading));
    printRecordLine("recorded " + clockShown + " in " + recordPath() + ": " + why);
    endProgram();
}

// A record that cannot be read (too few values, a value out of range) says nothing against a
// synchronized clock inside the window: the record is replaced, and the line says so.
[[noreturn]] void replaceUnreadableRecord() {
    const std::string cause = runErrorCause(static_cast<ErrorNumber>(lastError()), recordPath());
    closeAllFiles();
    saveClock(trustedBecause + "; the record could not be read and is replaced (" + cause + ")");
}

// The record as it stands; false when there is none (no file, or an empty one). A record that
// cannot be read ends the run with its error, as at boot, unless `replaceable`.
bool loadRecordIfAny(StateRecord& record, bool replaceable) {
    struct stat status {};
    if (lookAtPlainFile(kStateFileName.data, status) == ENOENT) {
        return false;
    }
    openStateForReading();
    if (replaceable) {
        armErrorTrap(replaceUnreadableRecord);
    }
    const bool loaded = loadOpenedState(record);
    if (replaceable) {
        disarmErrorTrap();
    }
    closeAllFiles();
    return loaded;
}

std::string windowText(YearWindow window) {
    std::string text(kYearWindowLength, ' ');
    writeWindow(window, text.data());
    return text;
}

[[noreturn]] void refuse(const std::string& text) {
    raiseLinePriority(kJournalWarning);
    printRecordLine("not recorded: the system clock (" + clockShown + ") " + text);
    endProgram();  // with no record written: status 1
}

}  // namespace

[[noreturn]] void recordSystemClock() {
    startCheckRun();
    const YearWindow window = chooseYearWindow(commandLineText());
    const bool local = rtcKeepsLocalTime();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    reading = fieldsOfMoment(now.tv_sec, local);
    clockShown = fieldsText(reading) + " " + scaleName(local);
    const bool inside = reading.year >= window.first && reading.year <= window.last;
    const bool synchronized = kernelClockSynchronized();

    if (synchronized && !inside) {
        refuse("is synchronized, but its year lies outside " + windowText(window) +
               "; a year outside the window is never recorded: check the clock's time source, "
               "or the window (YEARKEEP_VALID_YEARS)");
    }
    if (synchronized) {
        trustedBecause = "the system clock is synchronized";
    }
    StateRecord stored{};
    const bool hasRecord = loadRecordIfAny(stored, synchronized);
    if (synchronized) {
        saveClock(trustedBecause);
    }
    const std::string storedText = hasRecord ? fieldsText(fieldsOfRecord(stored)) : "";
    if (!inside) {
        refuse("is not synchronized, and its year lies outside " + windowText(window) +
               "; set it right and run yearkeep --record again");
    }
    if (hasRecord && !isLater(reading, fieldsOfRecord(stored))) {
        refuse("is not synchronized, and not later than the record (" + storedText +
               "); if the clock is right, synchronize it (from the network) and run yearkeep "
               "--record again, or, once the clock is checked, remove the record " +
               recordPath() + " and run yearkeep --record");
    }
    saveClock(hasRecord
                  ? "the system clock is later than the record and inside " + windowText(window)
                  : "there was no record, and the system clock lies inside " + windowText(window));
}

}  // namespace posix
