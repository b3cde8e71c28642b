// Whole runs of the program on the simulated PC, screen, clock, DOS date and drive C:
// included: a valid run that records the reading, and a repair that loads the record, writes
// the clock and the line and sets the DOS date. The repair's record infers the year it
// records, so every repetition does the same work.
#include <benchmark/benchmark.h>

#include "bench/bench_drive.h"
#include "platform/sim/sim_run.h"

namespace {

sim::SimConfig configOn(const bench_support::BenchDrive& drive, bool repair) {
    sim::SimConfig config;
    if (repair) {
        config.rtcBytes = {0x20, 0x94, 0x01, 0x15, 0x08, 0x30, 0x12};
        config.dosDate = SystemDate{2094, 1, 15};
    } else {
        config.rtcBytes = {0x20, 0x05, 0x06, 0x15, 0x08, 0x30, 0x12};
        config.dosDate = SystemDate{2005, 6, 15};
    }
    config.driveC = drive.path();
    return config;
}

void wholeRun(benchmark::State& state, bool repair) {
    const bench_support::BenchDrive drive;
    drive.writeStateFile(" 2001 , 1 , 10 , 7 , 0 , 0 \r\n");
    const sim::SimConfig config = configOn(drive, repair);
    for (auto _ : state) {
        const sim::SimResult result = sim::runSimulated(config);
        if (result.exitStatus != 0) {
            state.SkipWithError("the run did not end normally");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}

void wholeValidRun(benchmark::State& state) {
    wholeRun(state, false);
}

void wholeRepairRun(benchmark::State& state) {
    wholeRun(state, true);
}

}  // namespace

BENCHMARK(wholeValidRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeRepairRun)->Unit(benchmark::kMicrosecond);
