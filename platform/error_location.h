#pragma once
#include <stdint.h>

// Where a failing step raised its error: the code address just behind the call that failed.
struct ErrorLocation {
    const void* codeAddress;
};

// The two 16-bit groups that the report shows for a location, as the platform counts code
// addresses (on DOS: the code segment and the offset in it).
struct ReportAddress {
    uint16_t segment;
    uint16_t offset;
};

// The location behind the call to the function that uses it; that function must not be
// inlined, or the location is its caller's.
#define YEARKEEP_CALLER_LOCATION() (ErrorLocation{__builtin_return_address(0)})
