// The harness's INT 21h filter: a simulated DOS date for functions 2Ah and 2Bh, which keeps
// DOS's refusals (years 1980 to 2099, dates that exist) and, when told to, writes the dates it
// accepts into the served clock, and a log of every byte the program sends to standard output.
#include "tests/dos/harness/harness_data.h"
#include "tests/dos/harness/harness_faults.h"
#include "tests/dos/harness/harness_frame.h"

namespace {

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

uint8_t bcdOf(int value) {
    return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

// 0 for Sunday, as function 2Ah gives it in AL.
int dayOfWeek(int year, int month, int day) {
    constexpr int kMonthOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) {
        year -= 1;
    }
    return (year + year / 4 - year / 100 + year / 400 + kMonthOffsets[month - 1] + day) % 7;
}

// Nothing that the program writes after it was found still waiting counts.
void logOutputByte(uint8_t byte) {
    if (result.stillWaiting == 0 && result.stdoutLength < kMaxStdout) {
        result.stdoutBytes[result.stdoutLength++] = byte;
    }
}

void getDate(HookFrame& frame) {
    const int weekday = dayOfWeek(result.dosYear, result.dosMonth, result.dosDay);
    setLow16(frame.eax, static_cast<uint16_t>((low16(frame.eax) & 0xFF00) | weekday));
    setLow16(frame.ecx, result.dosYear);
    setLow16(frame.edx, static_cast<uint16_t>((result.dosMonth << 8) | result.dosDay));
}

void logDateSet(int year, int month, int day, bool accepted) {
    if (result.dateSetCount < kMaxDateSets) {
        DateSet& set = result.dateSets[result.dateSetCount++];
        set.year = static_cast<uint16_t>(year);
        set.month = static_cast<uint8_t>(month);
        set.day = static_cast<uint8_t>(day);
        set.accepted = accepted ? 1 : 0;
    }
}

void setDate(HookFrame& frame) {
    const int year = low16(frame.ecx);
    const int month = highByte(low16(frame.edx));
    const int day = lowByte(low16(frame.edx));
    const bool accepted = year >= 1980 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 &&
                          day <= daysInMonth(year, month);
    if (accepted) {
        result.dosYear = static_cast<uint16_t>(year);
        result.dosMonth = static_cast<uint8_t>(month);
        result.dosDay = static_cast<uint8_t>(day);
        if ((config.options & kDateWritesClock) != 0 && (config.options & kClockFrozen) == 0) {
            result.rtcBytes[0] = bcdOf(year / 100);
            result.rtcBytes[1] = bcdOf(year % 100);
            result.rtcBytes[2] = bcdOf(month);
            result.rtcBytes[3] = bcdOf(day);
        }
    }
    logDateSet(year, month, day, accepted);
    setLow16(frame.eax, static_cast<uint16_t>((low16(frame.eax) & 0xFF00) | (accepted ? 0 : 0xFF)));
}

// DOS's own date service decides; the request and its answer are logged.
void passOnAndLogDateSet(HookFrame& frame) {
    InterruptRegisters registers = registersOf(frame);
    callThroughVector(&previousDosService, &registers);
    storeRegisters(frame, registers);
    logDateSet(registers.cx, highByte(registers.dx), lowByte(registers.dx),
               lowByte(registers.ax) == 0);
}

}  // namespace

extern "C" uint16_t dispatchDos(HookFrame* frame) {
    const uint16_t dx = low16(frame->edx);
    switch (functionOf(*frame)) {
        case 0x2A:
            getDate(*frame);
            return kReturnToCaller;
        case 0x2B:
            if ((config.options & kServeDate) != 0) {
                setDate(*frame);
            } else {
                passOnAndLogDateSet(*frame);
            }
            return kReturnToCaller;
        case 0x02:
            logOutputByte(lowByte(dx));
            return kPassOn;
        case 0x06:
            if (lowByte(dx) != 0xFF) {
                logOutputByte(lowByte(dx));
            }
            return kPassOn;
        case 0x40:
            if (low16(frame->ebx) == 1) {
                const uint16_t count = low16(frame->ecx);
                for (uint16_t i = 0; i < count; ++i) {
                    logOutputByte(readFarByte(frame->ds, static_cast<uint16_t>(dx + i)));
                }
                return kPassOn;
            }
            return dispatchFileService(*frame);
        default:
            return dispatchFileService(*frame);
    }
}
