#pragma once
// The simulator's command line: what the machine starts with and where the outputs go.
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"

struct SimOptions {
    sim::SimConfig config;
    std::optional<std::string> reportPath;
    std::optional<std::string> stdoutPath;
};

struct ParseOutcome {
    std::optional<SimOptions> options;
    int exitStatus = 0;   // for --help (0) or a usage error (2)
    std::string message;  // the help text, or the usage error naming the option
};

ParseOutcome parseSimOptions(int argc, char** argv);
