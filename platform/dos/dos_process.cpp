// The process: the command tail of the prefix area, the DOS version, the report output (DOS
// function 06h), the key wait of the error prompt (function 0Ch) and the exit (function 4Ch).
#include "platform/dos/dos_machine.h"
#include "platform/process.h"

// Offset 0081h of the prefix area, where the command tail's text begins (start.S).
extern "C" const char prefixCommandTail[];

namespace {

// The text area of the command tail runs from offset 81h to the end of the prefix area.
constexpr int16_t kCommandTailAreaLength = 127;
constexpr long kPauseLoopTurns = 200000;

}  // namespace

TextView commandLineText() {
    return TextView{prefixCommandTail, kCommandTailAreaLength};
}

uint16_t operatingSystemVersion() {
    ServiceRegisters registers;
    callDosService(0x3000, registers);
    return static_cast<uint16_t>((lowByte(registers.ax) << 8) | highByte(registers.ax));
}

void writeReportText(TextView text) {
    for (int16_t i = 0; i < text.length; ++i) {
        const auto byte = static_cast<uint8_t>(text.data[i]);
        // Function 06h reads a key when given FFh; that byte goes out as a one-byte write.
        ServiceRegisters registers = byte == 0xFF
                                         ? ServiceRegisters{0x4000, 1, 1, offsetOf(&text.data[i])}
                                         : ServiceRegisters{0x0600, 0, 0, byte};
        callDosService(registers);
    }
}

void shortPause() {
    for (volatile long turn = 0; turn < kPauseLoopTurns; turn = turn + 1) {
    }
}

void waitAnyKey() {
    // Function 0Ch empties the type-ahead buffer, then runs function 07h (a key, not shown) or
    // nothing (AL = 0).
    ServiceRegisters wait;
    callDosService(0x0C07, wait);
    ServiceRegisters drop;
    callDosService(0x0C00, drop);
}

[[noreturn]] void exitProcess(uint8_t status) {
    ServiceRegisters registers;
    callDosService(static_cast<uint16_t>(0x4C00 | status), registers);
    for (;;) {
    }
}

// The program is one segment: a code address is an offset in the code segment.
ReportAddress reportAddressOf(ErrorLocation location) {
    uint16_t codeSegment;
    asm volatile("movw %%cs, %0" : "=rm"(codeSegment));
    return ReportAddress{codeSegment,
                         static_cast<uint16_t>(reinterpret_cast<uintptr_t>(location.codeAddress))};
}
