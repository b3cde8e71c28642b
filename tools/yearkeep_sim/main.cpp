// yearkeep-sim: runs the unchanged yearkeep core on a simulated PC, prints the final screen and
// reports everything the run did.
#include <fstream>
#include <iostream>

#include "platform/sim/sim_run.h"
#include "tools/yearkeep_sim/sim_options.h"
#include "tools/yearkeep_sim/sim_report.h"

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const ParseOutcome parsed = parseSimOptions(argc, argv);
    // Help and usage errors both arrive without options; status 0 marks the help text, which goes
    // to standard output.
    if (!parsed.options) {
        (parsed.exitStatus == 0 ? std::cout : std::cerr) << parsed.message << '\n';
        return parsed.exitStatus;
    }
    const SimOptions& options = *parsed.options;
    const sim::SimResult result = sim::runSimulated(options.config);

    std::cout << sim::screenText(result);
    bool written = true;
    if (options.stdoutPath) {
        written = writeFile(*options.stdoutPath, result.stdoutBytes) && written;
    }
    if (options.reportPath) {
        // The call stands left of &&, so the report is still attempted after the stdout file
        // failed, and one failure keeps written false.
        written = writeFile(*options.reportPath, reportOf(result).dump(2) + "\n") && written;
    }
    if (!written) {
        std::cerr << "yearkeep-sim: cannot write an output file\n";
        return 2;
    }
    // A run stopped while waiting gives 124 even if it holds an exit status, and a run without a
    // status gives 124 too; a program that finishes with 3 makes this return 3.
    return result.stillWaiting ? 124 : result.exitStatus.value_or(124);
}
