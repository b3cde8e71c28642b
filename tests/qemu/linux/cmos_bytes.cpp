// cmos-bytes: the guest's view of the CMOS clock chip, below the kernel's driver.
//   cmos-bytes                  prints "cmos 00=SS 02=MM 04=HH 07=DD 08=MM 09=YY 0b=BB 32=CC"
//   cmos-bytes 09=94 07=29 ...  writes the registers (hexadecimal) with the chip's updates held
//                               off (the SET bit of register B) while it writes
//   cmos-bytes --hold 09=94 ... the same, and the updates stay held off afterwards: QEMU's chip
//                               keeps a time rather than bytes while it runs, and would turn a
//                               date that does not exist into one that does
// Built statically, so that the test system needs nothing beside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/clock/cmos_ports.h"

namespace {

constexpr unsigned kStatusA = 0x0A;
constexpr unsigned kStatusB = 0x0B;
constexpr unsigned kShown[] = {0x00, 0x02, 0x04, 0x07, 0x08, 0x09, 0x0B, 0x32};

void waitForUpdate() {
    for (int poll = 0; poll < 100000; ++poll) {
        if ((posix::readCmosRegister(kStatusA) & 0x80) == 0) {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (posix::openCmosPorts() != 0) {
        std::perror("cmos-bytes: ioperm");
        return 1;
    }
    if (argc == 1) {
        waitForUpdate();
        std::printf("cmos");
        for (const unsigned index : kShown) {
            std::printf(" %02x=%02x", index, posix::readCmosRegister(static_cast<uint8_t>(index)));
        }
        std::printf("\n");
        return 0;
    }
    const bool hold = std::strcmp(argv[1], "--hold") == 0;
    auto statusB = posix::readCmosRegister(kStatusB);
    posix::writeCmosRegister(kStatusB, static_cast<uint8_t>(statusB | 0x80));
    if (hold) {
        statusB = static_cast<uint8_t>(statusB | 0x80);
    }
    for (int i = hold ? 2 : 1; i < argc; ++i) {
        unsigned index = 0;
        unsigned value = 0;
        if (std::sscanf(argv[i], "%x=%x", &index, &value) != 2 || index > 0x7F || value > 0xFF) {
            std::fprintf(stderr, "cmos-bytes: not REGISTER=VALUE: %s\n", argv[i]);
            posix::writeCmosRegister(kStatusB, statusB);
            return 2;
        }
        if (index == kStatusB) {
            // A new mode of the chip (binary, 12-hour) is set with its updates still held off.
            statusB = static_cast<uint8_t>(hold ? value | 0x80 : value);
            value |= 0x80;
        }
        posix::writeCmosRegister(static_cast<uint8_t>(index), static_cast<uint8_t>(value));
    }
    posix::writeCmosRegister(kStatusB, statusB);
    return 0;
}
