#pragma once
#include <stdint.h>

#include "platform/error_location.h"
#include "platform/text_view.h"

// The command tail as the operating system hands it over: the bytes of the prefix area from
// the first character after the program's name. The tail proper ends at the first CR; bytes
// behind it belong to the prefix area and are not part of it.
TextView commandLineText();

// The operating system's version: major version in the high byte, minor in the low byte
// (6.22 is 0616h).
uint16_t operatingSystemVersion();

// Points the divide, overflow and critical-error interrupts at the program, and back (on DOS
// also the Ctrl+C exit, so that DOS's own Ctrl+C check never ends the run). While they are
// installed, a processor's divide or overflow fault anywhere in the run raises error 6 through
// the core's raiseError on DOS; a critical error only fails the DOS call.
void installFaultTraps();
void restoreFaultTraps();

// The report's two address groups for a code address of the program; stable from run to run
// of the same build.
ReportAddress reportAddressOf(ErrorLocation location);

// Each byte to standard output unchanged, without any wrapping; follows redirection.
void writeReportText(TextView text);
// The short pause before the key wait of the error prompt.
void shortPause();
// Drops the keys already typed, waits for one key without showing it, drops what is left. On
// Linux the wait also returns when the terminal hangs up or a stop signal comes; the simulator
// stops a program that waits with no key left as still waiting.
void waitAnyKey();

// Ends the process with the status. Host builds may end the run by throwing a type that only
// the simulator's runner and the test harness catch. It is the one operation that ends the run
// on every platform; the core calls it only from the frame (console/frame.cpp).
[[noreturn]] void exitProcess(uint8_t status);
