// A save of one record to the state file on the simulated drive C: and its load back, as a
// repair run makes them: the file's creation or opening, the cut and the line's write, the
// open for reading, the length query and the one read.
#include <benchmark/benchmark.h>

#include "bench/bench_drive.h"
#include "console/frame.h"
#include "driver/program.h"
#include "platform/sim/sim_machine.h"
#include "state/buffered_file.h"
#include "state/state_file.h"

namespace {

void saveAndLoadState(benchmark::State& state) {
    const bench_support::BenchDrive drive;
    sim::SimConfig config;
    config.driveC = drive.path();
    config.stdoutRedirected = true;
    sim::resetMachine(config);
    const StateRecord saved{2001, 1, 15, 8, 30, 12};
    try {
        startCheckRun();
        for (auto _ : state) {
            saveState(saved);
            openStateForReading();
            StateRecord loaded{};
            benchmark::DoNotOptimize(loadOpenedState(loaded));
            closeAllFiles();
            benchmark::DoNotOptimize(loaded);
        }
    } catch (const sim::ProgramExit& exit) {
        state.SkipWithError(sim::machine().stdoutBytes.c_str());
    }
}

}  // namespace

BENCHMARK(saveAndLoadState);
