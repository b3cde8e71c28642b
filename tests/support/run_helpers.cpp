/*
 * Runs a step on a freshly reset simulated machine and judges how the run ended. runStep turns the
 * end of the run into a status, and reportedError then reads the recorded error and the output
 * which that run left behind, so it must be called before another run replaces them.
 */
#include "tests/support/run_helpers.h"

#include <cstdio>

#include "console/frame.h"
#include "driver/program.h"
#include "platform/process.h"

namespace testing_support {

int runStep(const sim::SimConfig& config, const std::function<void()>& step) {
    sim::resetMachine(config);
    try {
        // Inside the try block, so that a run that ends during its own start is caught too.
        startCheckRun();
        step();
    } catch (const sim::ProgramExit& exit) {
        return exit.status;
    } catch (const sim::StillWaiting&) {
        return kStillWaiting;
    }
    return -1;
}

sim::SimConfig pinnedConfig() {
    sim::SimConfig config;
    // Each byte holds two decimal digits, from the century down to the seconds; dosDate below
    // names the same day.
    config.rtcBytes = {0x20, 0x05, 0x06, 0x15, 0x08, 0x30, 0x12};
    config.dosDate = SystemDate{2005, 6, 15};
    return config;
}

sim::SimConfig redirectedConfig(sim::SimConfig config) {
    config.stdoutRedirected = true;
    return config;
}

ErrorNumber reportedError(int status) {
    if (status != 255) {
        return 0;
    }
    const ErrorNumber number = lastError();
    const std::string& out = sim::machine().stdoutBytes;
    const std::string start =
        "\r\n" + std::string(errorMessage(number)) + " in module YEARKEEP at address ";
    // The address is two groups of four hexadecimal digits, then the report's line end.
    const bool oneReport =
        out.size() == start.size() + 9 + 2 && out.compare(0, start.size(), start) == 0 &&
        out[start.size() + 4] == ':' && out.compare(out.size() - 2, 2, "\r\n") == 0;
    return oneReport ? number : -1;
}

bool endedWithError(int status, ErrorNumber number) {
    return reportedError(status) == number;
}

std::string reportText(const std::string& message, ErrorLocation where) {
    const ReportAddress address = reportAddressOf(where);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X:%04X", address.segment, address.offset);
    return "\r\n" + message + " in module YEARKEEP at address " + hex + "\r\n";
}

}  // namespace testing_support
