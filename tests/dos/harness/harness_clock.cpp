// The harness's clock: INT 1Ah functions 02h, 04h and 05h over the configured packed-BCD
// bytes, as the BIOS defines them; every call's registers are logged.
#include "tests/dos/harness/harness_data.h"
#include "tests/dos/harness/harness_frame.h"

namespace {

uint16_t wordOf(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}

void logCall(const HookFrame& frame) {
    if (result.clockCallCount >= kMaxClockCalls) {
        return;
    }
    ClockCall& call = result.clockCalls[result.clockCallCount++];
    call.ax = low16(frame.eax);
    call.bx = low16(frame.ebx);
    call.cx = low16(frame.ecx);
    call.dx = low16(frame.edx);
    call.bp = low16(frame.ebp);
    call.si = low16(frame.esi);
    call.di = low16(frame.edi);
    call.flags = frame.flags;
}

}  // namespace

extern "C" uint16_t dispatchClock(HookFrame* frame) {
    logCall(*frame);
    if ((config.options & kClockFrozen) != 0) {
        return kReturnToCaller;  // a dead clock changes no register and stores nothing
    }
    uint8_t* bytes = result.rtcBytes;
    switch (functionOf(*frame)) {
        case 0x02:
            setLow16(frame->ecx, wordOf(bytes[4], bytes[5]));
            setLow16(frame->edx, wordOf(bytes[6], 0));
            break;
        case 0x04:
            setLow16(frame->ecx, wordOf(bytes[0], bytes[1]));
            setLow16(frame->edx, wordOf(bytes[2], bytes[3]));
            break;
        default: {  // 05h
            const uint16_t cx = low16(frame->ecx);
            const uint16_t dx = low16(frame->edx);
            bytes[0] = highByte(cx);
            bytes[1] = lowByte(cx);
            bytes[2] = highByte(dx);
            bytes[3] = lowByte(dx);
            break;
        }
    }
    frame->flags = static_cast<uint16_t>(frame->flags & ~kCarryFlag);
    return kReturnToCaller;
}
