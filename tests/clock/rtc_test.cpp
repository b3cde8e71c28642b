/*
 * Exercises the real-time clock code on a simulated PC whose clock is seven packed-BCD bytes. Time
 * reads, date reads and date writes go through interrupt 1Ah with a register record that lives on
 * between calls, so what one call leaves is the input of the next; steps using these functions
 * therefore reset the record first. The simulator logs the registers of each clock call as they
 * went in. The tests compare that log, the decoded reading and the clock bytes afterwards, and
 * finally call the interrupt function directly.
 */
#include "clock/rtc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "tests/support/run_helpers.h"

namespace {

// Gives the signed value with the same 16 bits: 0xFFFF becomes -1.
int16_t pattern(uint16_t bits) {
    return static_cast<int16_t>(bits);
}

// The value a packed-BCD byte stands for, nibbles above 9 included.
int decodedByte(unsigned byte) {
    // 0x9A gives 9 * 10 + 10 = 100, and the largest byte, 0xFF, gives 165.
    return int(byte >> 4) * 10 + int(byte & 0x0F);
}

// The clock bytes: century, year of century, month, day, hour, minute, second.
sim::SimConfig clockShowing(std::array<uint8_t, 7> bytes) {
    sim::SimConfig config = testing_support::redirectedConfig();
    config.rtcBytes = bytes;
    return config;
}

// The clock's part of a repair, as the driver runs it: the time and date reads, then the date
// written back with the year 2001 and the month and day read.
int readThenWriteYear2001(const sim::SimConfig& config, ClockReading& reading) {
    return testing_support::runStep(config, [&] {
        // Without the reset, registers left by an earlier step would appear in the calls compared
        // by the tests.
        resetRtcRegisters();
        readRtcTime(reading);
        readRtcDate(reading);
        // Must follow the date read, which supplies month and day. They are binary numbers here
        // and are packed again by the write, so the clock's own month and day should survive the
        // round trip.
        writeRtcDate(2001, reading.month, reading.day);
    });
}

// The casts to unsigned make a failure print the bit pattern as a positive number, 32768 instead
// of -32768 for 0x8000.
void expectRegisters(const Registers& actual, const Registers& expected, const std::string& call) {
    EXPECT_EQ(uint16_t(actual.ax), uint16_t(expected.ax)) << call << ": ax";
    EXPECT_EQ(uint16_t(actual.bx), uint16_t(expected.bx)) << call << ": bx";
    EXPECT_EQ(uint16_t(actual.cx), uint16_t(expected.cx)) << call << ": cx";
    EXPECT_EQ(uint16_t(actual.dx), uint16_t(expected.dx)) << call << ": dx";
    EXPECT_EQ(uint16_t(actual.bp), uint16_t(expected.bp)) << call << ": bp";
    EXPECT_EQ(uint16_t(actual.si), uint16_t(expected.si)) << call << ": si";
    EXPECT_EQ(uint16_t(actual.di), uint16_t(expected.di)) << call << ": di";
    EXPECT_EQ(uint16_t(actual.flags), uint16_t(expected.flags)) << call << ": flags";
}

TEST(ReadRtcDate, DecodesRegistersByTheirBytesWhateverTheSign) {
    struct Case {
        uint8_t century, yearOfCentury;
        int16_t expectedCentury, expectedYearOfCentury, expectedYear;
    };
    // The year is century * 100 + year of century, even for bytes that are not valid BCD: 0xFF and
    // 0xFF give 165 * 100 + 165 = 16665. A century byte of 0x80 or more makes CX negative as a
    // signed number, yet 0x80 and 0x01 must still decode as 80 and 1.
    const Case cases[] = {
        {0x20, 0x01, 20, 1, 2001},     {0x19, 0x99, 19, 99, 1999},    {0x00, 0x00, 0, 0, 0},
        {0x99, 0x59, 99, 59, 9959},    {0xFF, 0xFF, 165, 165, 16665}, {0x80, 0x01, 80, 1, 8001},
        {0x9A, 0xA0, 100, 100, 10100},
    };
    for (const Case& c : cases) {
        ClockReading reading{};
        const int status = testing_support::runStep(
            clockShowing({c.century, c.yearOfCentury, 0x06, 0x15, 0, 0, 0}), [&] {
                resetRtcRegisters();
                readRtcDate(reading);
            });
        const std::string row = "CX " + std::to_string(c.century * 256 + c.yearOfCentury);
        EXPECT_EQ(status, -1) << row;
        EXPECT_EQ(reading.century, c.expectedCentury) << row;
        EXPECT_EQ(reading.yearOfCentury, c.expectedYearOfCentury) << row;
        EXPECT_EQ(reading.year, c.expectedYear) << row;
        EXPECT_EQ(reading.month, 6) << row;
        EXPECT_EQ(reading.day, 15) << row;
    }
}

// The high byte of a register is its floored quotient by 256; a quotient truncated toward zero
// would give the wrong byte for half of the values with the top bit set.
TEST(ReadRtc, DecodesHighAndLowBytesOfEveryRegisterValue) {
    const int status = testing_support::runStep(testing_support::redirectedConfig(), [] {
        resetRtcRegisters();
        for (unsigned value = 0; value <= 0xFFFF; ++value) {
            const uint8_t high = uint8_t(value >> 8);
            const uint8_t low = uint8_t(value & 0xFF);
            // The order puts the value whole into CX for both reads and into DX for the date read.
            // The last byte is the second, which the time read returns in the high byte of DX.
            sim::machine().rtcBytes = {high, low, high, low, high, low, high};
            ClockReading reading{};
            readRtcTime(reading);
            readRtcDate(reading);
            const int expectedHigh = decodedByte(high);
            const int expectedLow = decodedByte(low);
            // The largest year, 16665, still fits int16_t, so no register value may end the step
            // with an overflow.
            if (reading.hour != expectedHigh || reading.minute != expectedLow ||
                reading.second != expectedHigh || reading.century != expectedHigh ||
                reading.yearOfCentury != expectedLow ||
                reading.year != expectedHigh * 100 + expectedLow || reading.month != expectedHigh ||
                reading.day != expectedLow) {
                ADD_FAILURE() << "register value " << std::hex << value;
                return;
            }
        }
    });
    EXPECT_EQ(status, -1);
}

TEST(Rtc, CarriesTheRecordFromCallToCall) {
    ClockReading reading{};
    const int status =
        readThenWriteYear2001(clockShowing({0x20, 0x94, 0x01, 0x15, 0x08, 0x30, 0x12}), reading);
    ASSERT_EQ(status, -1);
    EXPECT_EQ(reading.hour, 8);
    EXPECT_EQ(reading.minute, 30);
    EXPECT_EQ(reading.second, 12);
    EXPECT_EQ(reading.year, 2094);
    const std::vector<Registers>& calls = sim::machine().rtcCalls;
    ASSERT_EQ(calls.size(), 3u);
    // The first call sees the record's initial zeros; the date read gets the time read's CX and
    // DX; the service leaves BX, BP, SI, DI and the flags as they went in, so they stay 0.
    expectRegisters(calls[0], Registers{0x0200, 0, 0, 0, 0, 0, 0, 0}, "time read");
    // 0x0830 is hour 8 and minute 30, and 0x1200 is second 12 in the high byte; the date read sets
    // AX alone and passes these on.
    expectRegisters(calls[1], Registers{0x0400, 0, 0x0830, 0x1200, 0, 0, 0, 0}, "date read");
    // CX and DX now come from the arguments: 2001 as 0x2001, and month 1 with day 15 as 0x0115.
    expectRegisters(calls[2], Registers{0x0500, 0, 0x2001, 0x0115, 0, 0, 0, 0}, "date write");
    // The year byte alone differs from the start, 0x01 in place of 0x94; the time bytes are
    // untouched.
    const std::array<uint8_t, 7> expectedBytes{0x20, 0x01, 0x01, 0x15, 0x08, 0x30, 0x12};
    EXPECT_EQ(sim::machine().rtcBytes, expectedBytes);
}

TEST(Rtc, CarriesWhatTheServiceLeftIntoTheNextCall) {
    sim::SimConfig config = clockShowing({0x20, 0x94, 0x01, 0x15, 0x08, 0x30, 0x12});
    // The service now changes the registers it would otherwise keep. The low byte of each value
    // expected below names the function that left it, 02 for the time read and 04 for the date
    // read, so a value from the wrong call is noticed.
    config.rtcLeavesScratch = true;
    ClockReading reading{};
    ASSERT_EQ(readThenWriteYear2001(config, reading), -1);
    const std::vector<Registers>& calls = sim::machine().rtcCalls;
    ASSERT_EQ(calls.size(), 3u);
    // The date read goes in with what the time read left, the write with what the date read
    // left; the flags word comes back whole and goes into the next call as it came back.
    expectRegisters(calls[1],
                    Registers{0x0400, 0x1102, 0x0830, 0x1200, 0x2202, 0x3302, 0x4402, 0x00C0},
                    "date read");
    expectRegisters(calls[2],
                    Registers{0x0500, 0x1104, 0x2001, 0x0115, 0x2204, 0x3304, 0x4404, 0x00C0},
                    "date write");
}

TEST(Rtc, DeadClockReadsAsZeros) {
    sim::SimConfig config = clockShowing({0x20, 0x94, 0x01, 0x15, 0x08, 0x30, 0x12});
    config.rtcFrozen = true;
    // Filled with 77 so that each zero expected below must have been stored by the reads.
    ClockReading reading{77, 77, 77, 77, 77, 77, 77, 77};
    ASSERT_EQ(readThenWriteYear2001(config, reading), -1);
    EXPECT_EQ(reading.hour, 0);
    EXPECT_EQ(reading.minute, 0);
    EXPECT_EQ(reading.second, 0);
    EXPECT_EQ(reading.century, 0);
    EXPECT_EQ(reading.yearOfCentury, 0);
    EXPECT_EQ(reading.year, 0);
    EXPECT_EQ(reading.month, 0);
    EXPECT_EQ(reading.day, 0);
    ASSERT_EQ(sim::machine().rtcCalls.size(), 3u);
    // The write is issued even after a reading of zeros; month 0 and day 0 pack to a DX of 0.
    expectRegisters(sim::machine().rtcCalls[2], Registers{0x0500, 0, 0x2001, 0x0000, 0, 0, 0, 0},
                    "date write");
    // The frozen clock keeps its bytes, so a finished write call does not prove that the date was
    // changed.
    EXPECT_EQ(sim::machine().rtcBytes, config.rtcBytes);
}

TEST(WriteRtcDate, PacksTheDateOrOverflowsBeforeTheInterrupt) {
    struct Case {
        int16_t year, month, day;
        bool written;
        uint16_t cx, dx;
    };
    // Each register is the packed high part times 256 plus the packed low part. Year 8000 would
    // need 0x80 * 256 = 32768 and overflows, as month 80 does. Year -1 splits by floor into
    // century -1 and year 99, giving 0xF999. Day 160 packs to 0x100 and carries into the month
    // byte, so month 5 is written as 0x06 with day 0x00.
    const Case cases[] = {
        {2001, 12, 31, true, 0x2001, 0x1231},
        {2000, 2, 29, true, 0x2000, 0x0229},
        {7999, 1, 1, true, 0x7999, 0x0101},
        {-8000, 1, 1, true, 0x8000, 0x0101},
        {8000, 1, 1, false, 0, 0},
        {-8001, 1, 1, false, 0, 0},
        {2001, 79, 1, true, 0x2001, 0x7901},
        {2001, 80, 1, false, 0, 0},
        {2001, 5, 160, true, 0x2001, 0x0600},
        {2001, 5, 165, true, 0x2001, 0x0605},
        {-1, 1, 1, true, 0xF999, 0x0101},
        {85, 1, 1, true, 0x0085, 0x0101},
        {0, 0, 0, true, 0x0000, 0x0000},
    };
    const std::array<uint8_t, 7> before{0x20, 0x94, 0x01, 0x15, 0x08, 0x30, 0x12};
    for (const Case& c : cases) {
        const std::string row = "(" + std::to_string(c.year) + ", " + std::to_string(c.month) +
                                ", " + std::to_string(c.day) + ")";
        const int status = testing_support::runStep(clockShowing(before), [&] {
            resetRtcRegisters();
            writeRtcDate(c.year, c.month, c.day);
        });
        const sim::SimMachine& m = sim::machine();
        // Both registers are packed before the interrupt, so an overflow in either leaves no call
        // logged and the clock bytes unchanged.
        if (!c.written) {
            EXPECT_EQ(status, 255) << row;
            EXPECT_TRUE(testing_support::endedWithError(status, kErrorOverflow)) << row;
            EXPECT_TRUE(m.rtcCalls.empty()) << row;
            EXPECT_EQ(m.rtcBytes, before) << row;
            continue;
        }
        EXPECT_EQ(status, -1) << row;
        ASSERT_EQ(m.rtcCalls.size(), 1u) << row;
        expectRegisters(m.rtcCalls[0],
                        Registers{0x0500, 0, pattern(c.cx), pattern(c.dx), 0, 0, 0, 0}, row);
        // CX and DX land high byte first as century, year, month and day; the three time bytes
        // stay as they were in the starting clock.
        const std::array<uint8_t, 7> after{uint8_t(c.cx >> 8),
                                           uint8_t(c.cx & 0xFF),
                                           uint8_t(c.dx >> 8),
                                           uint8_t(c.dx & 0xFF),
                                           0x08,
                                           0x30,
                                           0x12};
        EXPECT_EQ(m.rtcBytes, after) << row;
    }
}

TEST(SoftwareInterrupt, LoadsOnlyTheDefinedFlagsAndKeepsTheOtherRegisters) {
    Registers out{};
    const int status =
        testing_support::runStep(clockShowing({0x20, 0x01, 0x01, 0x15, 0x08, 0x30, 0x12}), [&] {
            // A variable and not a literal, because softwareInterrupt can write to the number, as
            // the next test shows.
            int16_t number = 0x1A;
            // All flag bits are set so that the mask shows in the result, and the other registers
            // hold distinct values so that a swap would be seen.
            const Registers in{0x0200, 0x1111, 0, 0, 0x2222, 0x3333, 0x4444, pattern(0xFFFF)};
            softwareInterrupt(number, in, out);
        });
    ASSERT_EQ(status, -1);
    ASSERT_EQ(sim::machine().rtcCalls.size(), 1u);
    // The record as passed in, then as the service left it: the flags masked with 0FD5h and the
    // carry cleared by the clock service.
    expectRegisters(sim::machine().rtcCalls[0],
                    Registers{0x0200, 0x1111, 0, 0, 0x2222, 0x3333, 0x4444, pattern(0xFFFF)},
                    "passed in");
    // The flags 0xFFFF masked with 0x0FD5 give 0x0FD5, and clearing the carry, bit 0, leaves
    // 0x0FD4.
    expectRegisters(out, Registers{0x0200, 0x1111, 0x0830, 0x1200, 0x2222, 0x3333, 0x4444, 0x0FD4},
                    "returned");
}

TEST(SoftwareInterrupt, NumberOutsideOneByteIssuesNothing) {
    // 0x011A and 0xFF1A end in 1Ah, so cutting the number down to its low byte would wrongly reach
    // the clock service. 0x0100 is the first number beyond one byte.
    const uint16_t numbers[] = {0x011A, 0x0100, 0xFF1A, 0x8000, 0xFFFF};
    for (const uint16_t bits : numbers) {
        const Registers untouched{1, 2, 3, 4, 5, 6, 7, 8};
        Registers out = untouched;
        int16_t number = pattern(bits);
        const int status = testing_support::runStep(testing_support::redirectedConfig(), [&] {
            softwareInterrupt(number, Registers{0x0200, 0, 0, 0, 0, 0, 0, 0}, out);
        });
        const std::string row = "number " + std::to_string(bits);
        // An unusable number does not end the program: the step finishes normally, and the caller
        // learns of it by finding -1 in the number, with the output record left as it was.
        EXPECT_EQ(status, -1) << row;
        EXPECT_EQ(number, -1) << row;
        expectRegisters(out, untouched, row);
        EXPECT_TRUE(sim::machine().rtcCalls.empty()) << row;
    }
}

}  // namespace
