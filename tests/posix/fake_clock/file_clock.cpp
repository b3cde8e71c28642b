// A kind of clock added to the Linux backend as any new kind is added: this file with its
// ClockDevice, and a line in the table (clock_devices.cpp, here its copy beside this file).
// The clock keeps its fields in a file named by YK_FILE_CLOCK, as seven hexadecimal bytes
// (century, year, month, day, hour, minute, second: "20 94 01 15 08 30 12"); it serves only
// when that is set, and then reads and sets the date before the kernel's clock is asked.
#include <cstdio>
#include <cstdlib>

#include "platform/posix/clock/clock_device.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

const char* clockFile() {
    return std::getenv("YK_FILE_CLOCK");
}

bool servesFileClock() {
    return clockFile() != nullptr;
}

int readFileClock(CmosClockBytes& bytes) {
    FILE* file = std::fopen(clockFile(), "r");
    if (file == nullptr) {
        return kHandedOn;
    }
    unsigned fields[7] = {};
    const int got = std::fscanf(file, "%x %x %x %x %x %x %x", &fields[0], &fields[1], &fields[2],
                                &fields[3], &fields[4], &fields[5], &fields[6]);
    std::fclose(file);
    if (got != 7) {
        return kHandedOn;
    }
    bytes = CmosClockBytes{static_cast<uint8_t>(fields[0]), static_cast<uint8_t>(fields[1]),
                           static_cast<uint8_t>(fields[2]), static_cast<uint8_t>(fields[3]),
                           static_cast<uint8_t>(fields[4]), static_cast<uint8_t>(fields[5]),
                           static_cast<uint8_t>(fields[6])};
    return 0;
}

int setFileClockDate(const CmosClockBytes& date) {
    CmosClockBytes now{};
    if (readFileClock(now) != 0) {
        return kHandedOn;
    }
    FILE* file = std::fopen(clockFile(), "w");
    if (file == nullptr) {
        return kHandedOn;
    }
    std::fprintf(file, "%02X %02X %02X %02X %02X %02X %02X\n", date.century, date.year, date.month,
                 date.day, now.hour, now.minute, now.second);
    std::fclose(file);
    noteClockWritten(clockDateText(date));
    return 0;
}

int maySetFileClockDate(const CmosClockBytes&) {
    return 0;
}

}  // namespace

extern const ClockDevice kFileClock{"file clock", servesFileClock, readFileClock, setFileClockDate,
                                    maySetFileClockDate};

}  // namespace posix
