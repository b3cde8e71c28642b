// The conversion of one state-file item to a 16-bit integer: the plain integer that every
// saved line holds, and the forms that take the double-precision and radix paths.
#include <benchmark/benchmark.h>

#include <string>

#include "state/text_to_integer.h"

namespace {

void textToIntegerOf(benchmark::State& state, const char* item) {
    const TextView text{item, static_cast<int16_t>(std::char_traits<char>::length(item))};
    state.SetLabel(item);
    for (auto _ : state) {
        benchmark::DoNotOptimize(textToInteger(text));
    }
}

}  // namespace

BENCHMARK_CAPTURE(textToIntegerOf, plain, "2000");
BENCHMARK_CAPTURE(textToIntegerOf, mostNegative, "-32768");
BENCHMARK_CAPTURE(textToIntegerOf, halfToEven, "1999.5");
BENCHMARK_CAPTURE(textToIntegerOf, exponent, "1E3");
BENCHMARK_CAPTURE(textToIntegerOf, hexadecimal, "&H7D0");
BENCHMARK_CAPTURE(textToIntegerOf, suffix, "2000%");
