/*
 * Resets the open-file state first, then starts the frame and the check.
 */
#include "driver/program.h"

#include "console/frame.h"
#include "driver/run_check.h"
#include "state/buffered_file.h"

void startCheckRun() {
    resetOpenFile();
    startRun(closeAllFiles);
}

[[noreturn]] void yearkeepMain() {
    startCheckRun();
    runCheck();
}
