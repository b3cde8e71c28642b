#include "tests/support/run_helpers.h"

#include "console/frame.h"

namespace testing_support {

int runStep(const sim::SimConfig& config, const std::function<void()>& step) {
    sim::resetMachine(config);
    try {
        startRun();
        step();
    } catch (const sim::ProgramExit& exit) {
        return exit.status;
    }
    return -1;
}

}  // namespace testing_support
