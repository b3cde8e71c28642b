#include "driver/program.h"

#include "console/frame.h"
#include "driver/run_check.h"

[[noreturn]] void yearkeepMain() {
    startRun();
    runCheck();
}
