// The simulated standard streams: input from the bytes of --stdin, output collected whole and,
// while it is the console, shown as DOS's console output shows it.
#include "platform/sim/sim_machine.h"
#include "platform/streams.h"

using sim::machine;

bool isConsoleStream(StandardStream stream) {
    sim::SimMachine& m = machine();
    ++m.calls.isConsoleStream;
    if (stream == StandardStream::input) {
        return !m.config.stdinBytes.has_value();
    }
    return !m.config.stdoutRedirected;
}

void writeStdoutByte(uint8_t byte) {
    sim::SimMachine& m = machine();
    ++m.calls.writeStdoutByte;
    m.stdoutBytes.push_back(static_cast<char>(byte));
    if (!m.config.stdoutRedirected) {
        sim::consoleOutputByte(byte);
    }
}

int16_t readStdinByte() {
    sim::SimMachine& m = machine();
    ++m.calls.readStdinByte;
    if (m.stdinPosition >= m.stdinRemaining.size()) {
        return -1;
    }
    return static_cast<uint8_t>(m.stdinRemaining[m.stdinPosition++]);
}
