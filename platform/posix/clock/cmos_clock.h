#pragma once
// The PC's CMOS clock read and written through its registers as the BIOS time-of-day services
// do: the fields handed over in packed BCD with hours 0 to 23, whatever mode the chip keeps.
// The register access itself is cmos_ports.h.
#include <cstddef>
#include <cstdint>

namespace posix {

// Where the century lives when the firmware names no other register.
constexpr uint8_t kStandardCenturyRegister = 0x32;

// The clock's fields as the BIOS services take and give them.
struct CmosClockBytes {
    uint8_t century;
    uint8_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

// Waits while an update is in progress, then reads the fields; binary fields and a 12-hour
// hour are turned into what the BIOS gives, and bytes that no mode explains stay as they are.
CmosClockBytes readCmosClock(uint8_t centuryRegister);

// Writes century, year, month and day of `date` in the chip's own mode, with the chip's updates
// held off (the SET bit of status register B) while it writes; the time of day and register B
// stay as they were.
void writeCmosDate(uint8_t centuryRegister, const CmosClockBytes& date);

// The century register that an ACPI FADT names, or the standard one when the table names none
// (it is too short, its field is 0, or the register lies beyond the first bank).
uint8_t centuryRegisterOfFadt(const unsigned char* table, size_t length);

}  // namespace posix
