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

// Points the divide, overflow and critical-error interrupts at the program, and back.
void installFaultTraps();
void restoreFaultTraps();

// The report's two address groups for a code address of the program; stable from run to run
// of the same build.
ReportAddress reportAddressOf(ErrorLocation location);

// Each byte to standard output unchanged, without any wrapping; follows redirection.
void writeReportText(TextView text);
// The short pause before the key wait of the error prompt.
void shortPause();
// Drops the keys already typed, waits for one key without showing it, drops what is left.
void waitAnyKey();

// Ends the process with the status. Host builds may end the run by throwing a type that only
// the simulator's runner and the test harness catch.
[[noreturn]] void exitProcess(uint8_t status);
