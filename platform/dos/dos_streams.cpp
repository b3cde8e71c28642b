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

__attribute__((noinline)) bool isConsoleStream(StandardStream stream) {
    ServiceRegisters registers{
        0x4400, static_cast<uint16_t>(stream == StandardStream::input ? 0 : 1), 0, 0};
    if (!callDosService(registers)) {
        return false;
    }
    const uint16_t consoleBit = stream == StandardStream::input ? kConsoleInput : kConsoleOutput;
    return (registers.dx & kIsDevice) != 0 && (registers.dx & consoleBit) != 0;
}

__attribute__((noinline)) void writeStdoutByte(uint8_t byte) {
    ServiceRegisters registers{0x4000, 1, 1, offsetOf(&byte)};
    callDosService(registers);
}

int16_t readStdinByte() {
    uint8_t byte = 0;
    ServiceRegisters registers{0x3F00, 0, 1, offsetOf(&byte)};
    if (!callDosService(registers) || registers.ax == 0) {
        return -1;
    }
    return byte;
}
