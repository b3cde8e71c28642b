// The standard streams: handles 0 and 1 through INT 21h functions 4400h, 3Fh and 40h.
#include "platform/dos/dos_machine.h"
#include "platform/streams.h"

namespace {

// Device information word: bit 7 a character device; bits 0 and 1 the console's input and
// output.
constexpr uint16_t kIsDevice = 0x0080;
constexpr uint16_t kConsoleInput = 0x0001;
constexpr uint16_t kConsoleOutput = 0x0002;

}  // namespace

bool isConsoleStream(StandardStream stream) {
    InterruptRegisters registers = registersWith(0x4400);
    registers.bx = stream == StandardStream::input ? 0 : 1;
    if (!callDos(registers)) {
        return false;
    }
    const uint16_t consoleBit = stream == StandardStream::input ? kConsoleInput : kConsoleOutput;
    return (registers.dx & kIsDevice) != 0 && (registers.dx & consoleBit) != 0;
}

void writeStdoutByte(uint8_t byte) {
    InterruptRegisters registers = registersWith(0x4000);
    registers.bx = 1;
    registers.cx = 1;
    registers.dx = offsetOf(&byte);
    callDos(registers);
}

int16_t readStdinByte() {
    uint8_t byte = 0;
    InterruptRegisters registers = registersWith(0x3F00);
    registers.bx = 0;
    registers.cx = 1;
    registers.dx = offsetOf(&byte);
    if (!callDos(registers) || registers.ax == 0) {
        return -1;
    }
    return byte;
}
