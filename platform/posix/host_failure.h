#pragma once
// Why a host operation failed, carried back with the failure as a value: the step, what it was
// done on and the error number, and the cause in the user's terms. An operation that can fail
// returns it to its caller; only the platform's entry points keep it, for the notes at the end
// of the run (recordCallOutcome, host.h).
#include <optional>
#include <string>
#include <utility>

namespace posix {

struct HostFailure {
    std::string path;   // the file or device the step was done on; empty when it names none
    std::string step;   // "opening for writing", "setting the clock"; empty for an account in words
    int error = 0;      // the error number; 0 when none tells the failure
    std::string cause;  // the error in words ("no space left on ..."), or the whole account
};

// Nothing when the operation succeeded, else why it failed.
using HostOutcome = std::optional<HostFailure>;

// An operation's value with the outcome. A failure may come with a value of its own: a write
// to a full disk takes what it can, and its short count goes back with the cause.
template <typename T>
struct HostResult {
    HostResult(T given) : value(given) {}  // a value alone: a success
    HostResult(T given, HostFailure why) : value(given), failure(std::move(why)) {}

    T value;
    HostOutcome failure;
};

// A failure told by its error number, in the system's own words: "path: step: text".
HostFailure failureFromErrno(std::string step, std::string path, int error);
// A failure that no error number tells, in words of its own.
HostFailure failureInWords(std::string account);

// The line told about the failure: path, step and cause, those that it has, joined by ": ".
std::string accountOf(const HostFailure& failure);

}  // namespace posix
