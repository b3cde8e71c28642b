#pragma once
// Running state file steps in process on the simulated PC with a temporary drive C:.
#include <functional>
#include <string>

#include "console/error_numbers.h"
#include "console/frame.h"
#include "state/buffered_file.h"
#include "state/state_file.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_drive.h"

namespace state_testing {

// Drive C: is the folder; standard output is redirected.
inline sim::SimConfig configOn(const testing_support::TempDrive& drive) {
    sim::SimConfig config = testing_support::redirectedConfig();
    config.driveC = drive.path();
    return config;
}

struct StepOutcome {
    int status;             // -1 when the step returned without ending the run
    ErrorNumber error;      // the error that ended the run, 0 for none (see reportedError)
    std::string reported;   // the message of the one error report, empty without a report
    bool wellFormedReport;  // no output, or exactly one report and nothing else
};

inline StepOutcome runStateStep(const sim::SimConfig& config, const std::function<void()>& step) {
    StepOutcome outcome{};
    outcome.status = testing_support::runStep(config, step);
    outcome.error = testing_support::reportedError(outcome.status);
    const std::string& out = sim::machine().stdoutBytes;
    const std::string middle = " in module YEARKEEP at address ";
    const std::size_t at = out.find(middle);
    outcome.wellFormedReport = out.empty();
    if (out.size() > 2 && out.compare(0, 2, "\r\n") == 0 && at != std::string::npos &&
        out.find(middle, at + 1) == std::string::npos && out.size() == at + middle.size() + 9 + 2) {
        outcome.reported = out.substr(2, at - 2);
        outcome.wellFormedReport = true;
    }
    return outcome;
}

inline const StateRecord kFirstExample{2000, 1, 15, 8, 30, 12};
inline const std::string kFirstExampleLine = " 2000 , 1 , 15 , 8 , 30 , 12 \r\n";

inline bool sameRecord(const StateRecord& a, const StateRecord& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

inline std::string describe(const StateRecord& r) {
    return std::to_string(r.year) + "," + std::to_string(r.month) + "," + std::to_string(r.day) +
           "," + std::to_string(r.hour) + "," + std::to_string(r.minute) + "," +
           std::to_string(r.second);
}

}  // namespace state_testing
