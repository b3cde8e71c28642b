// Feeds arbitrary items to the number conversion and checks each outcome, value or error,
// against the host reference.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/error_numbers.h"
#include "console/frame.h"
#include "driver/program.h"
#include "platform/sim/sim_machine.h"
#include "state/text_to_integer.h"
#include "tests/support/number_reference.h"

namespace {

sim::SimConfig reportingConfig() {
    sim::SimConfig config;
    config.stdoutRedirected = true;
    config.columns = 40;
    config.rows = 1;
    return config;
}

// Brings both endings of the conversion into one form: a returned value comes with error 0, and a
// reported error with value 0, so the two sides can be compared directly.
number_reference::Outcome coreOutcome(const uint8_t* data, int16_t length) {
    static const sim::SimConfig config = reportingConfig();
    sim::resetMachine(config);
    try {
        // The frame is started for each item because a bad one ends the run through it instead of
        // returning.
        startCheckRun();
        const int16_t value = textToInteger(TextView{reinterpret_cast<const char*>(data), length});
        return number_reference::Outcome{0, value};
    } catch (const sim::ProgramExit& exit) {
        const std::string& report = sim::machine().stdoutBytes;
        for (ErrorNumber error : {kErrorOverflow, kErrorTypeMismatch}) {
            // Only these two errors count as outcomes, and only with status 255 and the report at
            // the very start of the output; another ending aborts below.
            if (exit.status == 255 &&
                report.rfind("\r\n" + std::string(errorMessage(error)) + " in ", 0) == 0) {
                return number_reference::Outcome{error, 0};
            }
        }
        std::fprintf(stderr, "unexpected end, status %d, report %s\n", exit.status, report.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Checked before the cast to int16_t, so the length cannot wrap. Returning -1 tells the fuzzer
    // to keep the input out of its corpus.
    if (size > static_cast<size_t>(kMaxTextLength)) {
        return -1;  // longer than any item can be
    }
    const number_reference::Outcome actual = coreOutcome(data, static_cast<int16_t>(size));
    // Built from pointer and size, so NUL bytes within the item reach the reference too.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const number_reference::Outcome expected = number_reference::convert(text);
    if (!(actual == expected)) {
        std::fprintf(stderr, "core gives %s, reference %s\n",
                     number_reference::describe(actual).c_str(),
                     number_reference::describe(expected).c_str());
        std::abort();
    }
    return 0;
}
