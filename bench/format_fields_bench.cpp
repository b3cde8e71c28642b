// The change line: the program's label and the template with six numeric fields, rendered
// with a month, a day and a four-digit year on both sides, and with a year too wide for its
// field.
#include <benchmark/benchmark.h>

#include "console/console.h"

namespace {

constexpr TextView kChangeTemplate =
    literalText("YEARKEEP.EXE: RTC date changed from ##/##/#### to ##/##/#### [MM/DD/YYYY]");

void formatFieldsOf(benchmark::State& state) {
    const auto oldYear = static_cast<int16_t>(state.range(0));
    const int16_t values[6] = {1, 15, oldYear, 1, 15, 2001};
    LineText line{};
    for (auto _ : state) {
        formatFields(kChangeTemplate, values, 6, line);
        benchmark::DoNotOptimize(line);
    }
}

}  // namespace

BENCHMARK(formatFieldsOf)->Arg(2094)->Arg(16665);
