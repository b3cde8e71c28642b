#include "platform/posix/clock/cmos_clock.h"

#include "platform/host/bcd.h"
#include "platform/posix/clock/cmos_ports.h"
#include "platform/posix/clock/rtc_registers.h"

namespace posix {

namespace {

constexpr uint8_t kSeconds = 0x00;
constexpr uint8_t kMinutes = 0x02;
constexpr uint8_t kHours = 0x04;
constexpr uint8_t kDay = 0x07;
constexpr uint8_t kMonth = 0x08;
constexpr uint8_t kYear = 0x09;
constexpr uint8_t kStatusA = 0x0A;
constexpr uint8_t kStatusB = 0x0B;

constexpr uint8_t kUpdateInProgress = 0x80;  // register A
constexpr uint8_t kSetBit = 0x80;            // register B: updates held off
constexpr uint8_t kBinaryMode = 0x04;        // register B: fields in binary, not BCD
constexpr uint8_t kTwentyFourHours = 0x02;   // register B: hours 0 to 23
constexpr uint8_t kAfternoon = 0x80;         // the hour's top bit in 12-hour mode

// An update lasts under 2 ms; each poll is a port access of about a microsecond. A chip that
// never ends its update is read as it stands.
constexpr int kUpdatePolls = 100000;
// A reading that an update changed halfway is taken again, a few times at most.
constexpr int kReadings = 4;

constexpr size_t kFadtCenturyOffset = 108;

// A binary field as the BIOS gives it; a value with no two-digit form stays as it is.
uint8_t bcdOfBinary(uint8_t value) {
    return value <= 99 ? host::packBcd(value) : value;
}

// A BCD field as the chip keeps it in binary mode, by the plain arithmetic of the digits.
uint8_t binaryOfBcd(uint8_t value) {
    return static_cast<uint8_t>(host::digitsOfBcd(value));
}

uint8_t fieldOfChip(uint8_t value, uint8_t statusB) {
    return (statusB & kBinaryMode) != 0 ? bcdOfBinary(value) : value;
}

uint8_t chipOfField(uint8_t value, uint8_t statusB) {
    return (statusB & kBinaryMode) != 0 ? binaryOfBcd(value) : value;
}

// In 12-hour mode the hour is 1 to 12 with the afternoon in its top bit: 12 AM is 00, 12 PM 12.
uint8_t hourOfChip(uint8_t value, uint8_t statusB) {
    if ((statusB & kTwentyFourHours) != 0) {
        return fieldOfChip(value, statusB);
    }
    const bool afternoon = (value & kAfternoon) != 0;
    const auto clockHour = static_cast<uint8_t>(value & ~kAfternoon);
    int hour = clockHour;
    if ((statusB & kBinaryMode) == 0 && !host::unpackBcd(clockHour, hour)) {
        return value;
    }
    if (hour < 1 || hour > 12) {
        return value;
    }
    return host::packBcd(hour % 12 + (afternoon ? 12 : 0));
}

void waitForUpdate() {
    for (int poll = 0; poll < kUpdatePolls; ++poll) {
        if ((readCmosRegister(kStatusA) & kUpdateInProgress) == 0) {
            return;
        }
    }
}

CmosClockBytes readChipOnce(uint8_t centuryRegister) {
    waitForUpdate();
    CmosClockBytes bytes{};
    bytes.second = readCmosRegister(kSeconds);
    bytes.minute = readCmosRegister(kMinutes);
    bytes.hour = readCmosRegister(kHours);
    bytes.day = readCmosRegister(kDay);
    bytes.month = readCmosRegister(kMonth);
    bytes.year = readCmosRegister(kYear);
    bytes.century = readCmosRegister(centuryRegister);
    return bytes;
}

bool sameBytes(const CmosClockBytes& a, const CmosClockBytes& b) {
    return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
           a.month == b.month && a.year == b.year && a.century == b.century;
}

}  // namespace

CmosClockBytes readCmosClock(uint8_t centuryRegister) {
    CmosClockBytes chip = readChipOnce(centuryRegister);
    for (int reading = 1; reading < kReadings; ++reading) {
        const CmosClockBytes again = readChipOnce(centuryRegister);
        if (sameBytes(chip, again)) {
            break;
        }
        chip = again;
    }
    const uint8_t statusB = readCmosRegister(kStatusB);
    CmosClockBytes bytes{};
    bytes.century = fieldOfChip(chip.century, statusB);
    bytes.year = fieldOfChip(chip.year, statusB);
    bytes.month = fieldOfChip(chip.month, statusB);
    bytes.day = fieldOfChip(chip.day, statusB);
    bytes.hour = hourOfChip(chip.hour, statusB);
    bytes.minute = fieldOfChip(chip.minute, statusB);
    bytes.second = fieldOfChip(chip.second, statusB);
    return bytes;
}

void writeCmosDate(uint8_t centuryRegister, const CmosClockBytes& date) {
    const uint8_t statusB = readCmosRegister(kStatusB);
    writeCmosRegister(kStatusB, static_cast<uint8_t>(statusB | kSetBit));
    writeCmosRegister(kDay, chipOfField(date.day, statusB));
    writeCmosRegister(kMonth, chipOfField(date.month, statusB));
    writeCmosRegister(kYear, chipOfField(date.year, statusB));
    writeCmosRegister(centuryRegister, chipOfField(date.century, statusB));
    // Register B as it was found, as the kernel's own driver leaves it: a chip whose updates
    // were held off stays so.
    writeCmosRegister(kStatusB, statusB);
}

uint8_t centuryRegisterOfFadt(const unsigned char* table, size_t length) {
    // A register above 7Fh lies in a bank that ports 70h and 71h do not reach.
    if (length <= kFadtCenturyOffset || table[kFadtCenturyOffset] == 0 ||
        table[kFadtCenturyOffset] > 0x7F) {
        return kStandardCenturyRegister;
    }
    return table[kFadtCenturyOffset];
}

}  // namespace posix
