/*
 * Resets the simulated machine, runs the program on it until it ends, then copies what the machine
 * holds into a result of its own. The screen is captured there at full width, and trimmed only
 * when it is turned into text.
 */
#include "platform/sim/sim_run.h"

#include <fstream>
#include <iterator>

#include "driver/program.h"
#include "platform/sim/sim_host_files.h"

namespace sim {

namespace {

// Empty without a drive C or a regular file there; a file of zero bytes gives an empty string
// instead.
std::optional<std::string> readStateFile(const SimConfig& config) {
    if (!config.driveC) {
        return std::nullopt;
    }
    if (examineHostStateFile(*config.driveC) != HostEntry::regularFile) {
        return std::nullopt;
    }
    std::ifstream in(*config.driveC / kHostStateFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

SimResult runSimulated(const SimConfig& config) {
    resetMachine(config);
    SimResult result;
    // Any other exception passes through to the caller, and no result is collected.
    try {
        yearkeepMain();
    } catch (const ProgramExit& exit) {
        result.exitStatus = exit.status;
    } catch (const StillWaiting&) {
        result.stillWaiting = true;
    }
    const SimMachine& m = machine();
    result.rtcBytes = m.rtcBytes;
    result.rtcCalls = m.rtcCalls;
    result.dosDate = m.dosDate;
    result.dosDateSets = m.dosDateSets;
    result.stateFile = readStateFile(config);
    for (int row = 0; row < config.rows; ++row) {
        std::string line;
        for (int column = 0; column < config.columns; ++column) {
            // Cells lie row by row: with 80 columns, row 2, column 5 is cell 165.
            line.push_back(
                static_cast<char>(m.cells[std::size_t(row * config.columns + column)].character));
        }
        result.screen.push_back(line);
    }
    result.cursorRow = m.cursorRow;
    result.cursorColumn = m.cursorColumn;
    // A start scan line with bit 5 set hides the cursor.
    result.cursorVisible = (m.cursorShape & 0x2000) == 0;
    result.stdoutBytes = m.stdoutBytes;
    result.calls = m.calls;
    return result;
}

std::string screenText(const SimResult& result) {
    std::vector<std::string> lines;
    for (const std::string& row : result.screen) {
        // In a blank row the search gives npos, and npos + 1 wraps to 0, leaving an empty line.
        lines.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace sim
