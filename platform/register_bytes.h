#pragma once
#include <stdint.h>

// The bytes of a register field as a backend that stands in for the BIOS handles them: the
// 16-bit pattern, whatever the sign of the field.
inline uint8_t highByteOf(int16_t field) {
    return static_cast<uint8_t>(static_cast<uint16_t>(field) >> 8);
}

inline uint8_t lowByteOf(int16_t field) {
    return static_cast<uint8_t>(static_cast<uint16_t>(field) & 0xFF);
}

inline int16_t fieldOfBytes(uint8_t high, uint8_t low) {
    return static_cast<int16_t>(static_cast<uint16_t>((high << 8) | low));
}
