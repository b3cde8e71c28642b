#pragma once
// Helpers for tests that run the core in process on the simulated PC.
#include <functional>
#include <string>

#include "console/error_numbers.h"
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
// The configuration (by default the pinned one) with standard output redirected, so that an
// error report ends the run at once, without the key prompt.
sim::SimConfig redirectedConfig(sim::SimConfig config = pinnedConfig());

// The error that the run of runStep ended with, given its exit status: 0 for a run that did not
// end with status 255; the error the frame recorded when the run's whole standard output is
// that error's one report; -1 when the status and the output disagree.
ErrorNumber reportedError(int status);
// Whether the run ended with the report of error `number`.
bool endedWithError(int status, ErrorNumber number);

// The exact report the frame writes for an error number raised at `where`.
std::string reportText(const std::string& message, ErrorLocation where);

}  // namespace testing_support
