#pragma once
// Runs the yearkeep-sim command as a user would, and reads back its report.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testing_support {

struct SimCommandResult {
    int exitStatus;
    std::string output;       // what the simulator printed: the final screen
    std::string errorOutput;  // its standard error
    nlohmann::json report;    // null when no report was written
};

// Runs yearkeep-sim with the arguments and --report into a temporary file.
SimCommandResult runSimCommand(const std::vector<std::string>& arguments);

// A JSON string of the report, one character per byte, back to the bytes.
std::string bytesOf(const nlohmann::json& text);

}  // namespace testing_support
