#pragma once
#include <nlohmann/json.hpp>

#include "platform/sim/sim_run.h"

// The JSON report of a run. Byte strings become JSON strings with one character per byte, of
// the same code.
nlohmann::ordered_json reportOf(const sim::SimResult& result);
