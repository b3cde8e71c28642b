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
#include "platform/posix/files/state_folder.h"
#include "platform/posix/host.h"
#include "platform/posix/journal_lines.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/process.h"
#include "state/buffered_file.h"
#include "state/state_file.h"

namespace posix {

namespace {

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

StateRecord recordOfFields(const ClockFields& fields) {
    return StateRecord{static_cast<int16_t>(fields.year),   static_cast<int16_t>(fields.month),
                       static_cast<int16_t>(fields.day),    static_cast<int16_t>(fields.hour),
                       static_cast<int16_t>(fields.minute), static_cast<int16_t>(fields.second)};
}

// The record as it stands; false when there is none (no file, or an empty one). A record that
// cannot be read ends the run with its error, as at boot.
bool loadRecordIfAny(StateRecord& record) {
    struct stat status {};
    if (lookAtPlainFile(kStateFileName.data, status) == ENOENT) {
        return false;
    }
    openStateForReading();
    const bool loaded = loadOpenedState(record);
    closeAllFiles();
    return loaded;
}

// The mode's lines are the host's own, written whole: a long path must not be broken where the
// console would break a line of the check.
void printRecordLine(const std::string& text) {
    writeOutput("yearkeep: " + text + "\r\n");
}

std::string windowText(YearWindow window) {
    std::string text(kYearWindowLength, ' ');
    writeWindow(window, text.data());
    return text;
}

}  // namespace

[[noreturn]] void recordSystemClock() {
    startCheckRun();
    const YearWindow window = chooseYearWindow(commandLineText());
    const bool local = rtcKeepsLocalTime();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const ClockFields clock = fieldsOfMoment(now.tv_sec, local);
    const std::string shown = fieldsText(clock) + " " + scaleName(local);
    const bool inside = isYearValid(static_cast<int16_t>(clock.year), window);

    StateRecord stored{};
    const bool hasRecord = loadRecordIfAny(stored);
    const bool later = !hasRecord || isLater(clock, fieldsOfRecord(stored));
    std::string why;
    if (kernelClockSynchronized()) {
        why = "the system clock is synchronized";
    } else if (later && inside) {
        why = (hasRecord ? "the system clock is later than the record and inside "
                         : "there was no record, and the system clock lies inside ") +
              windowText(window);
    }
    if (why.empty()) {
        const std::string cause =
            later ? ", and its year lies outside " + windowText(window)
                  : ", and not later than the record (" + fieldsText(fieldsOfRecord(stored)) + ")";
        raiseLinePriority(kJournalWarning);
        printRecordLine("not recorded: the system clock (" + shown + ") is not synchronized" +
                        cause + "; set it right and run yearkeep --record again");
        endProgram();  // with no record written: status 1
    }
    saveState(recordOfFields(clock));
    printRecordLine("recorded " + shown + " in " + recordPath() + ": " + why);
    endProgram();
}

}  // namespace posix
