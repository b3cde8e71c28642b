#pragma once
// Why a run with a damaged year found no record to repair it from, and what mends that: a
// missing file, or what stands in its way (the state folder missing or not a folder, a link,
// a pipe or a folder where the record belongs, a file that cannot be read), each told on a line
// of its own with its own first step, so that the steps lead to a record that the next boot
// can read.
#include <string>
#include <vector>

namespace posix {

struct MissingRecord {
    std::string rest;                // the missing-record line after the record's path
    std::vector<std::string> lines;  // the cause, when there is one, then the numbered steps
};

// For the run that ends now on the missing-record path; the failed open of the record is the
// latest call of the host (lastCallOutcome), and what stands at the paths is looked at again.
MissingRecord missingRecordNow();

}  // namespace posix
