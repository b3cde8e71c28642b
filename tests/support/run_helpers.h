#pragma once
// Helpers for tests that run the core in process on the simulated PC.
#include <functional>
#include <string>

#include "platform/error_location.h"
#include "platform/sim/sim_run.h"

namespace testing_support {

constexpr int kStillWaiting = 124;

// Resets the simulated machine and runs `step` after the frame's start, as the program would,
// catching the end of the run. Returns the exit status, kStillWaiting when the simulation
// stopped the program, or -1 when the step returned without ending the run.
int runStep(const sim::SimConfig& config, const std::function<void()>& step);

// A configuration with the clock pinned at 2005-06-15 08:30:12 and no drive C:.
sim::SimConfig pinnedConfig();

// The exact report the frame writes for an error number raised at `where`.
std::string reportText(const std::string& message, ErrorLocation where);

}  // namespace testing_support
