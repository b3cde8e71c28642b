#pragma once
// Runs the unchanged core on the simulated PC and collects everything the run left behind.
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"

namespace sim {

struct SimResult {
    std::optional<int> exitStatus;  // empty when the program was stopped as still waiting
    bool stillWaiting = false;
    std::array<uint8_t, 7> rtcBytes{};
    std::vector<Registers> rtcCalls;
    SystemDate dosDate{};
    std::vector<DateSetRequest> dosDateSets;
    std::optional<std::string> stateFile;
    std::vector<std::string> screen;  // each row exactly COLS characters
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorVisible = true;
    std::string stdoutBytes;
    CallCounts calls;
};

SimResult runSimulated(const SimConfig& config);

// The screen as the simulator prints it: trailing blanks removed, trailing empty rows dropped.
std::string screenText(const SimResult& result);

}  // namespace sim
