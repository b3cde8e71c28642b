// The simulated process services: the command tail, the DOS version, the report output, the
// key wait of the error prompt and the exit.
#include "platform/process.h"
#include "platform/sim/sim_machine.h"

using sim::machine;

TextView commandLineText() {
    const std::string& area = machine().prefixArea;
    return TextView{area.data(), static_cast<int16_t>(area.size())};
}

uint16_t operatingSystemVersion() {
    return machine().config.dosVersion;
}

void installFaultTraps() {}
void restoreFaultTraps() {}

void writeReportText(TextView text) {
    sim::SimMachine& m = machine();
    ++m.calls.writeReportText;
    for (int16_t i = 0; i < text.length; ++i) {
        const auto byte = static_cast<uint8_t>(text.data[i]);
        m.stdoutBytes.push_back(static_cast<char>(byte));
        if (!m.config.stdoutRedirected) {
            sim::consoleOutputByte(byte);
        }
    }
}

void shortPause() {}

void waitAnyKey() {
    sim::SimMachine& m = machine();
    ++m.calls.waitAnyKey;
    m.emptyPollsInRow = 0;
    m.keyBuffer.clear();
    while (m.keyBuffer.empty()) {
        sim::countPoll();
        if (!sim::arriveNextKey()) {
            throw sim::StillWaiting{};
        }
    }
    m.keyBuffer.clear();
}

[[noreturn]] void exitProcess(uint8_t status) {
    throw sim::ProgramExit{status};
}

// Code addresses counted from a function of the program itself, so that the address is the
// same in every run of one build wherever the host loads it.
ReportAddress reportAddressOf(ErrorLocation location) {
    const auto base = reinterpret_cast<uintptr_t>(&reportAddressOf);
    const auto distance =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(location.codeAddress) - base);
    return ReportAddress{static_cast<uint16_t>(distance >> 16), static_cast<uint16_t>(distance)};
}
