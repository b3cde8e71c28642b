// The scripted keyboard. A key of the script arrives only while the program waits for one, as
// a typist's key on a real machine answers what the screen asks: once two status calls in a row
// (INT 16h 01h or 11h) have found the buffer empty, or when a read finds it empty (it brings
// the next keys until one is there). A drop of typed keys stops at its first empty status call,
// so no key arrives during one. Each key is pressed as the
// BIOS's keyboard interrupt would: the keyboard intercept (INT 15h 4Fh) sees its scan code
// first, and only a key that it does not consume enters the buffer. A program that waits for
// a key when none is left, or polls too often, counts as still waiting. A program that stops
// asking the keyboard for a while after it has begun to (it waits out a pause in a loop of its
// own) gets the next key from the timer tick; with no key left it counts as still waiting too: what
// it has left at that moment is captured, and from then on it is given ESC whenever it waits, so
// that it ends by its own path (ending it from inside a DOS call would leave DOS in that call).
#include "tests/dos/harness/harness_keyboard.h"

#include "tests/dos/harness/harness_data.h"
#include "tests/dos/harness/harness_frame.h"
#include "tests/dos/harness/harness_screen.h"

namespace {

// BIOS data area: shift flags, and the keyboard buffer's head and tail.
constexpr uint16_t kShiftFlags = 0x0017;
constexpr uint16_t kBufferHead = 0x001A;
constexpr uint16_t kBufferTail = 0x001C;
constexpr uint8_t kCtrlHeld = 0x04;
constexpr uint8_t kReleased = 0x80;

uint16_t nextKey;
// Status calls in a row that found the buffer empty, since the last key arrived or was read, or
// a status call found one.
uint16_t emptyStatusCalls;
// Timer ticks (18.2 a second) since the program last called the keyboard service.
uint16_t ticksSinceKeyboardCall;
constexpr uint16_t kTicksBeforeNextKey = 18;
constexpr uint16_t kTicksBeforeStillWaiting = 54;

bool bufferEmpty() {
    return readFarWord(kBiosDataSegment, kBufferHead) == readFarWord(kBiosDataSegment, kBufferTail);
}

void setShiftFlags(uint8_t flags) {
    const uint16_t word = readFarWord(kBiosDataSegment, kShiftFlags);
    writeFarWord(kBiosDataSegment, kShiftFlags, static_cast<uint16_t>((word & 0xFF00) | flags));
}

// The intercept's answer: true when a hook consumed the scan code.
bool interceptConsumes(uint8_t scanCode) {
    InterruptRegisters registers = registersWith(static_cast<uint16_t>(0x4F00 | scanCode));
    registers.flags = kCarryFlag;
    issueInterrupt(0x15, &registers);
    return (registers.flags & kCarryFlag) == 0;
}

void press(const ScriptedKey& key) {
    if (key.kind == kPlainKey) {
        if (!interceptConsumes(key.scanCode)) {
            storeKey(key);
        }
        interceptConsumes(static_cast<uint8_t>(key.scanCode | kReleased));
        return;
    }
    // Ctrl+Break is the Scroll Lock key's code with Ctrl held, Ctrl+Num Lock the Num Lock key's.
    const uint8_t scanCode = key.kind == kCtrlBreakKey ? 0x46 : 0x45;
    const uint16_t saved = readFarWord(kBiosDataSegment, kShiftFlags);
    setShiftFlags(static_cast<uint8_t>(lowByte(saved) | kCtrlHeld));
    interceptConsumes(scanCode);
    interceptConsumes(static_cast<uint8_t>(scanCode | kReleased));
    setShiftFlags(lowByte(saved));
}

bool arriveNextKey() {
    if (nextKey >= config.keyCount) {
        return false;
    }
    press(config.keys[nextKey++]);
    return true;
}

constexpr ScriptedKey kEscape{kPlainKey, 0x1B, 0x01, 0};

void holdAsStillWaiting() {
    if (result.stillWaiting == 0) {
        result.stillWaiting = 1;
        captureScreen();
    }
    if (bufferEmpty()) {
        press(kEscape);
    }
}

// False once the program has polled too often.
bool countPoll() {
    ++result.polls;
    if (result.stillWaiting == 0 && result.polls <= config.maxPolls) {
        return true;
    }
    holdAsStillWaiting();
    return false;
}

}  // namespace

void storeKey(const ScriptedKey& key) {
    InterruptRegisters registers = registersWith(0x0500);
    registers.cx = static_cast<uint16_t>((key.scanCode << 8) | key.character);
    callThroughVector(&previousKeyboardService, &registers);
}

extern "C" uint16_t dispatchTimer(HookFrame*) {
    if (result.polls == 0 || result.finished != 0) {
        return kPassOn;
    }
    ++ticksSinceKeyboardCall;
    if (ticksSinceKeyboardCall >= kTicksBeforeNextKey && nextKey < config.keyCount) {
        ticksSinceKeyboardCall = 0;
        arriveNextKey();
    } else if (ticksSinceKeyboardCall >= kTicksBeforeStillWaiting) {
        ticksSinceKeyboardCall = 0;
        holdAsStillWaiting();
    }
    return kPassOn;
}

extern "C" uint16_t dispatchKeyboard(HookFrame* frame) {
    ticksSinceKeyboardCall = 0;
    const uint8_t function = functionOf(*frame);
    if (function == 0x01 || function == 0x11) {
        const bool counted = countPoll();
        InterruptRegisters registers = registersOf(*frame);
        callThroughVector(&previousKeyboardService, &registers);
        setLow16(frame->eax, registers.ax);
        frame->flags =
            static_cast<uint16_t>((frame->flags & ~kZeroFlag) | (registers.flags & kZeroFlag));
        if ((registers.flags & kZeroFlag) == 0) {
            emptyStatusCalls = 0;
        } else if (counted && ++emptyStatusCalls >= 2) {
            emptyStatusCalls = 0;
            arriveNextKey();
        }
        return kReturnToCaller;
    }
    emptyStatusCalls = 0;
    while (bufferEmpty()) {
        if (countPoll() && !arriveNextKey()) {
            holdAsStillWaiting();
        }
    }
    return kPassOn;
}
