#pragma once
#include <stdint.h>

#include "console/error_numbers.h"
#include "platform/error_location.h"

// Where the run continues when the armed trap catches an error. It never returns: the run ends
// from there.
using TrapHandler = void (*)();

// lastError holds this after a break: it differs from 0 and from every error number.
constexpr ErrorNumber kBreakMarker = -1;

// Raises a run-time error. It continues at the trap's handler when the trap is armed and not
// handling yet, and otherwise ends the run through fatalError.
[[noreturn, gnu::noinline]] void raiseError(ErrorNumber number);
// The same for a step that raises on behalf of its caller (the checked arithmetic, the file
// steps), with the caller's location.
[[noreturn]] void raiseErrorAt(ErrorNumber number, ErrorLocation location);
void armErrorTrap(TrapHandler handler);
void disarmErrorTrap();
ErrorNumber lastError();

// Writes the error report and ends the run with exit status 255.
[[noreturn]] void fatalError(ErrorNumber number, ErrorLocation location);
// Ends the run normally with exit status 0.
[[noreturn]] void endProgram();
// Ends the run with exit status 255 and no error report: the run refused its settings before it
// read or wrote anything, and has said why.
[[noreturn]] void endRefusedRun();
// Acts on a pending pause or break request; the driver calls it before each of its steps.
void checkBreak();

// What every end of the run does first, once, right after disarming the trap; a failure there is
// raised and reported like any other. The driver gives the closing of the open state file, which
// the frame itself knows nothing of.
using EndOfRunHook = void (*)();

// The start of the run: the version check, the traps, the break checking and the console, and
// the run's end-of-run step. It returns when the driver may run, or ends the run under an
// operating system that is too old.
void startRun(EndOfRunHook endOfRun);
