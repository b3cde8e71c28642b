#pragma once
#include <stdint.h>

// Ending the run: none of these ends it; every failure comes back to the caller.

enum class StandardStream : uint8_t { input, output };

// Whether the stream is the console device rather than a file or another device.
bool isConsoleStream(StandardStream stream);

// One byte to standard output; a failed write is not reported.
void writeStdoutByte(uint8_t byte);

// One byte from standard input, waiting for it; -1 at the end of the input.
int16_t readStdinByte();
