// The clock's registers read and written as the BIOS does, over a register bank that stands in
// for the chip behind ports 70h and 71h.
#include "platform/posix/clock/cmos_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/posix/clock/cmos_ports.h"

namespace {

constexpr uint8_t kStatusA = 0x0A;
constexpr uint8_t kStatusB = 0x0B;
// Modes in register B: bit 1 set means 24-hour, bit 2 set means binary fields, so 0x06 has both
// and 0x00 is a 12-hour BCD clock.
constexpr uint8_t kBcd24 = 0x02;
constexpr uint8_t kBinary24 = 0x06;
constexpr uint8_t kBcd12 = 0x00;
constexpr uint8_t kBinary12 = 0x04;

// One entry in the chip's log. The tests judge the order of accesses from it, since the final
// registers alone cannot show it.
struct Access {
    bool write;
    uint8_t index;
    uint8_t value;
    bool updating;  // the update-in-progress flag stood when the access was made
    bool held;      // the SET bit stood when the access was made
};

// Registers plus a log of every access made through the two functions below.
struct FakeChip {
    std::array<uint8_t, 128> registers{};
    int updatePolls = 0;  // polls of register A that still find an update in progress
    std::vector<Access> accesses;

    // Stores the bytes raw, so the caller must encode them to suit statusB. It also zeroes every
    // other register and the log, so extra settings belong after this call.
    void setClock(uint8_t statusB, uint8_t century, uint8_t year, uint8_t month, uint8_t day,
                  uint8_t hour, uint8_t minute, uint8_t second) {
        registers.fill(0);
        registers[kStatusB] = statusB;
        registers[0x32] = century;
        registers[0x09] = year;
        registers[0x08] = month;
        registers[0x07] = day;
        registers[0x04] = hour;
        registers[0x02] = minute;
        registers[0x00] = second;
        updatePolls = 0;
        accesses.clear();
    }
};

// Shared by all tests, because the port functions take no chip argument; a test that reads or
// writes the clock calls setClock first.
FakeChip chip;

}  // namespace

namespace posix {

// Together with the next two functions this takes the place of real port access, so the clock code
// runs without hardware or privilege.
int openCmosPorts() {
    return 0;
}

// Register A is made up from updatePolls, not taken from the bank: with 5 set, five reads of it
// give 0x80 and the sixth gives 0x00. Reads of other registers do not count down, so an update
// ends only for code that polls A.
uint8_t readCmosRegister(uint8_t index) {
    // Taken before the countdown, so the last poll that returns 0x80 is also logged as updating.
    const bool updating = chip.updatePolls > 0;
    uint8_t value = chip.registers[index & 0x7F];
    if (index == kStatusA) {
        value = updating ? 0x80 : 0x00;
        if (updating) {
            --chip.updatePolls;
        }
    }
    chip.accesses.push_back(
        {false, index, value, updating, (chip.registers[kStatusB] & 0x80) != 0});
    return value;
}

// Logged before the value is stored: the write that raises the SET bit is recorded as not held,
// and the one that clears it as held.
void writeCmosRegister(uint8_t index, uint8_t value) {
    chip.accesses.push_back({true, index, value, false, (chip.registers[kStatusB] & 0x80) != 0});
    chip.registers[index & 0x7F] = value;
}

}  // namespace posix

namespace {

// Both arrays keep one field order, which the test relies on when it fills the chip and compares
// the result.
struct ReadCase {
    const char* what;
    uint8_t statusB;
    std::array<uint8_t, 7> chipBytes;  // century, year, month, day, hour, minute, second
    std::array<uint8_t, 7> given;      // as the BIOS hands them over
};

// The fields come back as BCD with a 24-hour hour. In 12-hour mode bit 7 marks the afternoon: 0x91
// is 11 PM and gives 0x23, 0x92 gives 0x12, and 0x12 without the bit gives 0x00. A binary 94
// becomes 0x94, while 255 and 100 have no two-digit form and pass unchanged, as do bytes that are
// no valid date or hour.
TEST(CmosClock, HandsTheFieldsOverAsTheBiosDoes) {
    const ReadCase cases[] = {
        {"a BCD clock as it stands",
         kBcd24,
         {0x20, 0x24, 0x02, 0x29, 0x23, 0x59, 0x58},
         {0x20, 0x24, 0x02, 0x29, 0x23, 0x59, 0x58}},
        {"a damaged year that is no date to the kernel",
         kBcd24,
         {0x20, 0x94, 0x02, 0x29, 0x08, 0x30, 0x00},
         {0x20, 0x94, 0x02, 0x29, 0x08, 0x30, 0x00}},
        {"month 00 and bytes that are not BCD",
         kBcd24,
         {0x20, 0x94, 0x00, 0xFF, 0x1A, 0x00, 0x00},
         {0x20, 0x94, 0x00, 0xFF, 0x1A, 0x00, 0x00}},
        {"a binary clock",
         kBinary24,
         {20, 94, 2, 29, 23, 59, 58},
         {0x20, 0x94, 0x02, 0x29, 0x23, 0x59, 0x58}},
        {"a binary field with no two-digit form",
         kBinary24,
         {20, 255, 0, 100, 0, 0, 0},
         {0x20, 0xFF, 0x00, 100, 0x00, 0x00, 0x00}},
        {"12 at night on a 12-hour BCD clock",
         kBcd12,
         {0x20, 0x24, 0x01, 0x15, 0x12, 0, 0},
         {0x20, 0x24, 0x01, 0x15, 0x00, 0, 0}},
        {"12 noon on a 12-hour BCD clock",
         kBcd12,
         {0x20, 0x24, 0x01, 0x15, 0x92, 0, 0},
         {0x20, 0x24, 0x01, 0x15, 0x12, 0, 0}},
        {"11 in the evening on a 12-hour BCD clock",
         kBcd12,
         {0x20, 0x24, 0x01, 0x15, 0x91, 0, 0},
         {0x20, 0x24, 0x01, 0x15, 0x23, 0, 0}},
        {"1 in the afternoon on a 12-hour binary clock",
         kBinary12,
         {20, 24, 1, 15, 0x81, 5, 6},
         {0x20, 0x24, 0x01, 0x15, 0x13, 0x05, 0x06}},
        {"an hour that no 12-hour clock shows",
         kBcd12,
         {0x20, 0x24, 0x01, 0x15, 0x13, 0, 0},
         {0x20, 0x24, 0x01, 0x15, 0x13, 0, 0}},
    };
    for (const ReadCase& c : cases) {
        const auto& b = c.chipBytes;
        chip.setClock(c.statusB, b[0], b[1], b[2], b[3], b[4], b[5], b[6]);
        const posix::CmosClockBytes read = posix::readCmosClock(posix::kStandardCenturyRegister);
        const std::array<uint8_t, 7> got = {read.century, read.year,   read.month, read.day,
                                            read.hour,    read.minute, read.second};
        EXPECT_EQ(got, c.given) << c.what;
    }
}

// The standard register holds 0x19 and register 0x48 holds 0x20, so the century read shows which
// of the two was used.
TEST(CmosClock, ReadsNoFieldWhileTheChipUpdatesAndTakesTheNamedCentury) {
    chip.setClock(kBcd24, 0x19, 0x94, 0x01, 0x15, 0x10, 0x00, 0x00);
    chip.registers[0x48] = 0x20;
    chip.updatePolls = 5;
    const posix::CmosClockBytes read = posix::readCmosClock(0x48);
    EXPECT_EQ(read.century, 0x20);
    EXPECT_EQ(read.year, 0x94);
    bool fieldRead = false;
    for (const Access& access : chip.accesses) {
        // Any read but that of register A counts, register B included: even the mode may be read
        // only after the update has ended.
        if (!access.write && access.index != kStatusA) {
            fieldRead = true;
            EXPECT_EQ(chip.updatePolls, 0);
        }
        if (access.updating) {
            EXPECT_FALSE(fieldRead) << "a field was read before the update ended";
        }
    }
    // Keeps the loop from passing on a log without a single field read.
    EXPECT_TRUE(fieldRead);
}

// The date goes in as BCD and is stored in the chip's mode: 0x24 stays 0x24 on a BCD clock and
// becomes 24 on a binary one. The extra bit 0x10 in the second case shows that register B is
// restored whole, not rebuilt from the mode bits.
TEST(CmosClock, WritesTheDateInTheChipsModeWithItsUpdatesHeldOff) {
    struct WriteCase {
        uint8_t statusB;
        std::array<uint8_t, 4> stored;  // century, year, month, day in the chip afterwards
    };
    // Month 00 must be written as it stands. The zero time fields must not reach the chip, whose
    // hour stays 0x08.
    const posix::CmosClockBytes date{0x20, 0x24, 0x00, 0x29, 0, 0, 0};
    for (const WriteCase& c : {WriteCase{kBcd24, {0x20, 0x24, 0x00, 0x29}},
                               WriteCase{kBinary24 | 0x10, {20, 24, 0, 29}}}) {
        chip.setClock(c.statusB, 0x20, 0x94, 0x02, 0x29, 0x08, 0x30, 0x00);
        posix::writeCmosDate(posix::kStandardCenturyRegister, date);
        const std::array<uint8_t, 4> stored = {chip.registers[0x32], chip.registers[0x09],
                                               chip.registers[0x08], chip.registers[0x07]};
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(chip.registers[kStatusB], c.statusB) << "register B as it was found";
        EXPECT_EQ(chip.registers[0x04], 0x08) << "the time of day stays";
        for (const Access& access : chip.accesses) {
            // Writes to register B are exempt, since they are what raises and clears the SET bit.
            if (access.write && access.index != kStatusB) {
                EXPECT_TRUE(access.held) << "register " << int(access.index);
            }
        }
    }
}

// Byte 108 of the table names the register. Zero, a length of 108 that ends just before that byte,
// and 0x80, which lies beyond the 128 registers, all fall back to 0x32; 0x48 is taken.
TEST(CmosClock, TakesTheCenturyRegisterThatTheFirmwareNames) {
    std::array<unsigned char, 129> table{};
    EXPECT_EQ(posix::centuryRegisterOfFadt(table.data(), 0), 0x32);
    EXPECT_EQ(posix::centuryRegisterOfFadt(table.data(), table.size()), 0x32);
    table[108] = 0x48;
    EXPECT_EQ(posix::centuryRegisterOfFadt(table.data(), table.size()), 0x48);
    EXPECT_EQ(posix::centuryRegisterOfFadt(table.data(), 108), 0x32) << "a table too short";
    table[108] = 0x80;
    EXPECT_EQ(posix::centuryRegisterOfFadt(table.data(), table.size()), 0x32);
}

}  // namespace
