// The simulated BIOS: interrupt 1Ah functions 02h, 04h and 05h over the clock's packed-BCD
// bytes, as the BIOS defines them.
#include "platform/bios.h"
#include "platform/register_bytes.h"
#include "platform/sim/sim_machine.h"

namespace {

// Fills BX, BP, SI and DI with recognisable values that carry the function number in the low byte:
// after function 04h, BX is 1104h and DI is 4404h. AX still holds the function, since the clock
// service does not write it.
void leaveScratch(const sim::SimMachine& m, Registers& r) {
    if (!m.config.rtcLeavesScratch) {
        return;
    }
    const uint8_t function = highByteOf(r.ax);
    r.bx = fieldOfBytes(0x11, function);
    r.bp = fieldOfBytes(0x22, function);
    r.si = fieldOfBytes(0x33, function);
    r.di = fieldOfBytes(0x44, function);
    r.flags = static_cast<int16_t>(static_cast<uint16_t>(r.flags) | 0x00C0);
}

void clockService(sim::SimMachine& m, Registers& r) {
    if (m.config.rtcFrozen) {
        return;  // a dead clock changes no register and stores nothing
    }
    std::array<uint8_t, 7>& bytes = m.rtcBytes;
    // The stored bytes run century, year, month, day, hour, minute, second, so 04h reads the first
    // four and 02h the last three. A set of the date (05h) replaces the first four unchecked.
    switch (highByteOf(r.ax)) {
        case 0x02:
            r.cx = fieldOfBytes(bytes[4], bytes[5]);
            r.dx = fieldOfBytes(bytes[6], 0);
            leaveScratch(m, r);
            break;
        case 0x04:
            r.cx = fieldOfBytes(bytes[0], bytes[1]);
            r.dx = fieldOfBytes(bytes[2], bytes[3]);
            leaveScratch(m, r);
            break;
        case 0x05:
            bytes[0] = highByteOf(r.cx);
            bytes[1] = lowByteOf(r.cx);
            bytes[2] = highByteOf(r.dx);
            bytes[3] = lowByteOf(r.dx);
            break;
        default:
            return;
    }
    // Reached only by the three functions above; an unknown function keeps the flags as loaded.
    r.flags = static_cast<int16_t>(static_cast<uint16_t>(r.flags) & ~uint16_t{1});  // carry clear
}

}  // namespace

void softwareInterrupt(int16_t& number, const Registers& in, Registers& out) {
    sim::SimMachine& m = sim::machine();
    ++m.calls.softwareInterrupt;
    // An interrupt number must fit in one byte: 011Ah comes back as -1, and out is left unwritten.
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
