// The PC's CMOS clock through its own registers, for the date that the kernel refuses to read
// or to set (a CMOS that holds 94-02-29, month 00 or day 00 is no date to the kernel). It serves
// only a clock device that the kernel's driver of the PC's CMOS clock runs, whose registers are
// the ones behind ports 70h and 71h.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/retrying_io.h"
#include "platform/posix/clock/clock_device.h"
#include "platform/posix/clock/cmos_ports.h"
#include "platform/posix/host.h"

namespace posix {

namespace {

constexpr const char* kCmosDriverName = "rtc_cmos";
constexpr const char* kFadtPath = "/sys/firmware/acpi/tables/FACP";

bool asked = false;
int accessError = 0;
uint8_t centuryRegister = kStandardCenturyRegister;

// Up to `size` bytes of a small file; 0 when it cannot be read.
size_t readSmallFile(const std::string& path, unsigned char* bytes, size_t size) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return 0;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t got =
            host::retryOnSignal([&] { return read(descriptor, bytes + done, size - done); });
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    close(descriptor);
    return done;
}

// Whether the open clock device is served by the kernel's driver of the PC's CMOS clock, whose
// registers are the ones behind ports 70h and 71h.
bool isCmosClock() {
    struct stat status {};
    if (fstat(rtcDeviceDescriptor(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        return false;
    }
    const std::string path = "/sys/dev/char/" + std::to_string(major(status.st_rdev)) + ":" +
                             std::to_string(minor(status.st_rdev)) + "/name";
    unsigned char name[64] = {};
    const size_t length = readSmallFile(path, name, sizeof name - 1);
    return length >= std::strlen(kCmosDriverName) &&
           std::memcmp(name, kCmosDriverName, std::strlen(kCmosDriverName)) == 0;
}

uint8_t centuryRegisterOfFirmware() {
    unsigned char table[256] = {};
    const size_t length = readSmallFile(kFadtPath, table, sizeof table);
    return centuryRegisterOfFadt(table, length);
}

// 0 when this process may reach the clock's registers; else why not: EPERM without the
// privilege, ENOSYS where there are no such ports. Asked when first needed, so that a run that
// never needs the registers never asks for the ports.
int directClockAccess() {
    if (!asked) {
        asked = true;
        accessError = openCmosPorts();
        if (accessError == 0) {
            centuryRegister = centuryRegisterOfFirmware();
        }
    }
    return accessError;
}

int readDirectClock(CmosClockBytes& bytes) {
    const int error = directClockAccess();
    if (error == 0) {
        bytes = readCmosClock(centuryRegister);
    }
    return error;
}

// The date is written into the registers as the BIOS writes it, whatever it is.
int setDirectClockDate(const CmosClockBytes& date) {
    const int error = directClockAccess();
    if (error == 0) {
        writeCmosDate(centuryRegister, date);
        noteClockWritten(clockDateText(date));
    }
    return error;
}

int maySetDirectClockDate(const CmosClockBytes&) {
    return directClockAccess();
}

}  // namespace

extern const ClockDevice kDirectCmos{"direct CMOS ports", isCmosClock, readDirectClock,
                                     setDirectClockDate, maySetDirectClockDate};

}  // namespace posix
