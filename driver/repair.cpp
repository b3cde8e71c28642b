#include "driver/repair.h"

#include "console/console.h"
#include "console/frame.h"
#include "driver/run_check.h"

// Stand-in until the repair path is built: a damaged year ends the run with a clear line.
[[noreturn]] void repairYear(const ClockReading&, const DosDateText&) {
    printText(ProgramLabel);
    printLine(literalText(": RTC YEAR is damaged; the repair is not built yet."));
    endProgram();
}

[[noreturn]] void reportMissingState() { endProgram(); }

void waitForEsc() {}
