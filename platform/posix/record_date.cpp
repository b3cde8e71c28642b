// yearkeep --record: the system clock's date and time, in the RTC's time scale, become the record
// when the clock can be trusted, so that the record never grows old while the machine runs and
// the first one is written without a hand run. It never sets a clock.
#include "platform/posix/record_date.h"

#include <sys/stat.h>
#include <sys/timex.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "console/console.h"
#include "console/frame.h"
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
    if (lookAtPlainFile("YEARKEEP.DAT", status) == ENOENT) {
        return false;
    }
    openStateForReading();
    const bool loaded = loadOpenedState(record);
    closeAllFiles();
    return loaded;
}

void printRecordLine(const std::string& text) {
    printLine(TextView{text.data(), static_cast<int16_t>(text.size())});
}

std::string windowText(YearWindow window) {
    std::string text(kYearWindowLength, ' ');
    writeWindow(window, text.data());
    return text;
}

}  // namespace

[[noreturn]] void recordSystemClock() {
    startRun();
    const YearWindow window = chooseYearWindow(commandLineText());
    const bool local = rtcKeepsLocalTime();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const ClockFields clock = fieldsOfMoment(now.tv_sec, local);
    const std::string shown = fieldsText(clock) + " " + scaleName(local);
    const bool inside = clock.year >= window.first && clock.year <= window.last;

    StateRecord stored{};
    const bool hasRecord = loadRecordIfAny(stored);
    const bool later = !hasRecord || isLater(clock, fieldsOfRecord(stored));
    std::string why;
    if (kernelClockSynchronized()) {
        why = "the system clock is synchronized";
    } else if (later && inside) {
        why = std::string("the system clock is ") +
              (hasRecord ? "later than the record" : "set, and there was no record") +
              " and inside " + windowText(window);
    }
    if (why.empty()) {
        std::string cause = "the system clock (" + shown + ") is not synchronized";
        cause +=
            later ? ", and its year lies outside " + windowText(window)
                  : ", and not later than the record (" + fieldsText(fieldsOfRecord(stored)) + ")";
        raiseLinePriority(kJournalWarning);
        printRecordLine("yearkeep: not recorded: " + cause);
        endProgram();  // with no record written: status 1
    }
    saveState(recordOfFields(clock));
    printRecordLine("yearkeep: recorded " + shown + " in " + recordPath() + ": " + why);
    endProgram();
}

}  // namespace posix
