#pragma once
// The harness's input (HARNESS.CFG, written by the host runner) and its output (RESULT.BIN,
// read by it). Both are packed little-endian records; tests/dos/harness_files.py holds the same
// layouts.
#include <stdint.h>

constexpr int kMaxTypeAhead = 15;
constexpr int kMaxKeys = 64;
constexpr int kMaxTail = 127;
constexpr int kMaxScreenCells = 132 * 60;
constexpr int kMaxClockCalls = 16;
constexpr int kMaxDateSets = 8;
constexpr int kMaxStdout = 4096;
constexpr int kMaxVectorChanges = 16;

// Options
constexpr uint16_t kServeClock = 0x0001;   // hook INT 1Ah and serve the clock bytes
constexpr uint16_t kClockFrozen = 0x0002;  // the served clock changes nothing
constexpr uint16_t kServeDate = 0x0004;    // keep a simulated DOS date for 2Ah/2Bh
constexpr uint16_t kRedirectInput = 0x0008;
constexpr uint16_t kRedirectOutput = 0x0010;
constexpr uint16_t kScriptKeys = 0x0020;  // hook INT 16h and deliver the scripted keys
constexpr uint16_t kMonochrome = 0x0040;  // a monochrome adapter: text mode 7 at B000h
// The simulated DOS date writes every date it accepts into the served clock, as DOS's clock
// driver on an AT does.
constexpr uint16_t kDateWritesClock = 0x0080;

// File-service faults that the DOS filter brings about for C:\YEARKEEP.DAT, one bit each.
enum FaultBit : uint32_t {
    kFaultReadOnly = 1u << 0,
    kFaultSharing = 1u << 1,
    kFaultLock = 1u << 2,
    kFaultNoHandles = 1u << 3,
    kFaultDirFull = 1u << 4,
    kFaultCreateDenied = 1u << 5,
    kFaultCreateLost = 1u << 6,
    kFaultSecondOpenFails = 1u << 7,
    kFaultPathNotFound = 1u << 8,
    kFaultOpenFails = 1u << 9,
    kFaultDiskFull = 1u << 10,
    kFaultWriteRefused = 1u << 11,
    kFaultWriteProtected = 1u << 12,
    kFaultNotReady = 1u << 13,
    kFaultWriteFault = 1u << 14,
    kFaultBadMedia = 1u << 15,
    kFaultNoUnit = 1u << 16,
    kFaultDeviceError = 1u << 17,
    kFaultSeekFails = 1u << 18,
    kFaultReadFails = 1u << 19,
    kFaultReadSharing = 1u << 20,
    kFaultCloseFails = 1u << 21,
};

// Kinds of scripted key
constexpr uint8_t kPlainKey = 0;
constexpr uint8_t kCtrlBreakKey = 1;
constexpr uint8_t kCtrlNumLockKey = 2;

struct ScriptedKey {
    uint8_t kind;
    uint8_t character;
    uint8_t scanCode;
    uint8_t unused;
};

struct __attribute__((packed)) HarnessConfig {
    char magic[4];  // "YKH1"
    uint16_t options;
    uint8_t rtcBytes[7];  // century, year, month, day, hour, minute, second
    uint8_t unused;
    uint16_t dosYear;
    uint8_t dosMonth;
    uint8_t dosDay;
    uint32_t maxPolls;
    uint16_t typeAheadCount;
    ScriptedKey typeAhead[kMaxTypeAhead];
    uint16_t keyCount;
    ScriptedKey keys[kMaxKeys];
    uint8_t columns;
    uint8_t rows;
    uint8_t cursorRow;  // 1-based
    uint8_t cursorColumn;
    uint8_t tailLength;
    char tail[kMaxTail];
    uint8_t screenText[kMaxScreenCells];  // the characters shown at start, row by row
    uint32_t faults;                      // FaultBit
};

struct __attribute__((packed)) ClockCall {
    uint16_t ax, bx, cx, dx, bp, si, di, flags;
};

struct __attribute__((packed)) DateSet {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t accepted;
    uint8_t unused;
};

struct __attribute__((packed)) VectorChange {
    uint8_t vector;
    uint8_t unused;
    uint32_t before;
    uint32_t after;
};

struct __attribute__((packed)) HarnessResult {
    char magic[4];  // "YKR1"
    uint8_t finished;
    uint8_t stillWaiting;
    uint16_t execError;  // 0, or the DOS error of the program's start
    uint16_t exitCode;   // function 4Dh: AH the kind of end, AL the status
    uint8_t rtcBytes[7];
    uint8_t unused;
    uint16_t dosYear;
    uint8_t dosMonth;
    uint8_t dosDay;
    uint16_t clockCallCount;
    ClockCall clockCalls[kMaxClockCalls];
    uint16_t dateSetCount;
    DateSet dateSets[kMaxDateSets];
    uint32_t polls;
    uint16_t vectorChangeCount;
    VectorChange vectorChanges[kMaxVectorChanges];
    uint16_t stdoutLength;
    uint8_t stdoutBytes[kMaxStdout];
    uint8_t mode;
    uint8_t columns;
    uint8_t rows;
    uint8_t page;
    uint8_t cursorRow;  // 0-based, as the BIOS keeps it
    uint8_t cursorColumn;
    uint16_t cursorShape;
    uint16_t cells[kMaxScreenCells];
    uint8_t criticalErrors;      // critical errors raised for the faults
    uint8_t lastCriticalAnswer;  // what the program's handler answered; FFh: it never answered
};

extern HarnessConfig config;
extern HarnessResult result;
