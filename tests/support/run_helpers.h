#pragma once
// Helpers for tests that run the core in process on the simulated PC.
#include <functional>

#include "platform/sim/sim_run.h"

namespace testing_support {

// Resets the simulated machine and runs `step` as the program would, catching the end of the
// run. Returns the exit status, or -1 when the step returned without ending the run.
int runStep(const sim::SimConfig& config, const std::function<void()>& step);

}  // namespace testing_support
