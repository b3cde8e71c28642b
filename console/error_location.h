#pragma once
#include <stdint.h>

// Where a failing step raised its error: the source position of the raising call. The report
// shows it as two groups of four hexadecimal digits, stable from run to run of one build.
struct ErrorLocation {
    const char* file;
    int line;

    static constexpr ErrorLocation current(const char* file = __builtin_FILE(),
                                           int line = __builtin_LINE()) {
        return ErrorLocation{file, line};
    }
};

// The two 16-bit groups of the report: a hash of the file's name and the line.
struct ReportAddress {
    uint16_t segment;
    uint16_t offset;
};

ReportAddress reportAddressOf(ErrorLocation location);
