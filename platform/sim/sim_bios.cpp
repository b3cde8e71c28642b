// The simulated BIOS: interrupt 1Ah functions 02h, 04h and 05h over the clock's packed-BCD
// bytes, as the BIOS defines them.
#include "platform/bios.h"
#include "platform/sim/sim_machine.h"

namespace {

uint8_t highOf(int16_t field) {
    return static_cast<uint8_t>(static_cast<uint16_t>(field) >> 8);
}
uint8_t lowOf(int16_t field) {
    return static_cast<uint8_t>(static_cast<uint16_t>(field) & 0xFF);
}
int16_t fieldOf(uint8_t high, uint8_t low) {
    return static_cast<int16_t>(static_cast<uint16_t>((high << 8) | low));
}

void leaveScratch(const sim::SimMachine& m, Registers& r) {
    if (!m.config.rtcLeavesScratch) {
        return;
    }
    const uint8_t function = highOf(r.ax);
    r.bx = fieldOf(0x11, function);
    r.bp = fieldOf(0x22, function);
    r.si = fieldOf(0x33, function);
    r.di = fieldOf(0x44, function);
    r.flags = static_cast<int16_t>(static_cast<uint16_t>(r.flags) | 0x00C0);
}

void clockService(sim::SimMachine& m, Registers& r) {
    if (m.config.rtcFrozen) {
        return;  // a dead clock changes no register and stores nothing
    }
    std::array<uint8_t, 7>& bytes = m.rtcBytes;
    switch (highOf(r.ax)) {
        case 0x02:
            r.cx = fieldOf(bytes[4], bytes[5]);
            r.dx = fieldOf(bytes[6], 0);
            leaveScratch(m, r);
            break;
        case 0x04:
            r.cx = fieldOf(bytes[0], bytes[1]);
            r.dx = fieldOf(bytes[2], bytes[3]);
            leaveScratch(m, r);
            break;
        case 0x05:
            bytes[0] = highOf(r.cx);
            bytes[1] = lowOf(r.cx);
            bytes[2] = highOf(r.dx);
            bytes[3] = lowOf(r.dx);
            break;
        default:
            return;
    }
    r.flags = static_cast<int16_t>(static_cast<uint16_t>(r.flags) & ~uint16_t{1});  // carry clear
}

}  // namespace

void softwareInterrupt(int16_t& number, const Registers& in, Registers& out) {
    sim::SimMachine& m = sim::machine();
    ++m.calls.softwareInterrupt;
    if ((static_cast<uint16_t>(number) & 0xFF00) != 0) {
        number = -1;
        return;
    }
    Registers r = in;
    r.flags = static_cast<int16_t>(static_cast<uint16_t>(in.flags) & kLoadableFlagsMask);
    if (number == 0x1A) {
        m.rtcCalls.push_back(in);
        clockService(m, r);
    }
    out = r;
}
