// The keyboard: BIOS keyboard service 16h, with the enhanced functions 10h and 11h where the
// BIOS reports an enhanced keyboard.
#include "platform/dos/dos_machine.h"
#include "platform/keyboard.h"

namespace {

// BIOS data area: keyboard status byte 3; bit 4 marks an enhanced keyboard.
constexpr uint16_t kKeyboardStatus3 = 0x0096;
constexpr uint8_t kEnhancedKeyboardBit = 0x10;

uint16_t functionFor(uint8_t plain) {
    const uint8_t function = isEnhancedKeyboard() ? static_cast<uint8_t>(plain + 0x10) : plain;
    return static_cast<uint16_t>(function << 8);
}

}  // namespace

bool isEnhancedKeyboard() {
    return (readFarByte(kBiosDataSegment, kKeyboardStatus3) & kEnhancedKeyboardBit) != 0;
}

bool keyWaiting() {
    // The zero flag tells that no key is waiting.
    uint16_t ax = functionFor(0x01);
    bool noKey;
    asm volatile("calll keyboardService"
                 : "+a"(ax), "=@ccz"(noKey)
                 :
                 : "ebx", "ecx", "edx", "memory");
    return !noKey;
}

KeyEvent readKeyEvent() {
    ServiceRegisters registers;
    callService(keyboardService, functionFor(0x00), registers);
    return KeyEvent{lowByte(registers.ax), highByte(registers.ax)};
}
