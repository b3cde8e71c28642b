#include "platform/posix/clock/cmos_ports.h"

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace posix {

namespace {

constexpr unsigned short kIndexPort = 0x70;
// Bit 7 of the index byte masks the non-maskable interrupt on most boards; it stays clear, as
// the BIOS leaves it.
constexpr uint8_t kIndexMask = 0x7F;

}  // namespace

#if defined(__x86_64__) || defined(__i386__)

int openCmosPorts() {
    return ioperm(kIndexPort, 2, 1) == 0 ? 0 : errno;
}

uint8_t readCmosRegister(uint8_t index) {
    outb(static_cast<uint8_t>(index & kIndexMask), kIndexPort);
    return inb(kIndexPort + 1);
}

void writeCmosRegister(uint8_t index, uint8_t value) {
    outb(static_cast<uint8_t>(index & kIndexMask), kIndexPort);
    outb(value, kIndexPort + 1);
}

#else

int openCmosPorts() {
    return ENOSYS;
}

uint8_t readCmosRegister(uint8_t) {
    return 0;
}

void writeCmosRegister(uint8_t, uint8_t) {}

#endif

}  // namespace posix
