// Stand-in: replaced by the simulated standard streams proper.
#include "platform/sim/sim_machine.h"
#include "platform/streams.h"

bool isConsoleStream(StandardStream) { return true; }
void writeStdoutByte(uint8_t byte) { sim::machine().stdoutBytes.push_back(char(byte)); }
int16_t readStdinByte() { return -1; }
