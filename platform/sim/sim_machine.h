#pragma once
// The simulated PC: every piece of machine state the platform operations act on, the counts of
// those operations, and what a run leaves behind. Host-only code.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/build_valid_years.h"
#include "platform/keyboard.h"
#include "platform/system_date.h"

namespace sim {

enum class FaultKind {
    readOnly,
    sharing,
    lock,
    noHandles,
    dirFull,
    createDenied,
    createLost,
    secondOpenFails,
    pathNotFound,
    openFails,
    diskFull,
    writeRefused,
    writeProtected,
    notReady,
    writeFault,
    badMedia,
    noUnit,
    deviceError,
    seekFails,
    readFails,
    readSharing,
    closeFails,
};

// A key of --keys or --type-ahead. The hook keys never reach the keyboard buffer.
struct SimKey {
    enum class Kind { normal, ctrlBreak, ctrlNumLock };
    Kind kind = Kind::normal;
    KeyEvent event{0, 0};
    std::string name;  // the token it was given as
};

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 7;
};

// What the simulated machine starts with; every field has the simulator's default.
struct SimConfig {
    // Century, year of century, month, day, hour, minute, second.
    std::array<uint8_t, 7> rtcBytes{0x20, 0x05, 0x06, 0x15, 0x08, 0x30, 0x12};
    bool rtcFrozen = false;
    // A clock service that, as some BIOSes do, leaves values of its own in BX, BP, SI and DI
    // after a read (11xxh, 22xxh, 33xxh, 44xxh, xx the function) and sets the zero and sign
    // flags: it shows which registers the program carries from call to call.
    bool rtcLeavesScratch = false;
    SystemDate dosDate{2005, 6, 15};
    // A DOS whose clock driver writes every date it accepts into the clock, as FreeDOS and
    // MS-DOS on an AT do; the program then knows it (setSystemDateWritesClock).
    bool dosDateWritesClock = false;
    uint16_t dosVersion = 0x0616;
    std::optional<std::filesystem::path> driveC;
    std::set<FaultKind> faults;
    int columns = 80;
    int rows = 25;
    int cursorRow = 1;
    int cursorColumn = 1;
    std::vector<std::string> screenLines;
    std::vector<SimKey> typeAhead;
    std::vector<SimKey> keys;
    long breakAt = 0;  // 0: never
    long pauseAt = 0;
    std::optional<std::string> stdinBytes;  // set: standard input is redirected from these
    bool stdoutRedirected = false;
    long maxPolls = 100000;
    std::string commandTail;  // as DOS hands it over, without the closing CR
    // Bytes of the prefix area behind the tail's closing CR (zeros when empty).
    std::string prefixAreaAfterTail;
    // The window of a run whose tail sets none, as a build setting would give it. The simulated
    // PC keeps 1999 to 2020 whatever window a build gives the programs it ships.
    YearWindow defaultValidYears{kFirstValidYear, kLastValidYear};
};

struct DateSetRequest {
    int year;
    int month;
    int day;
    bool accepted;
};

// One count per platform operation, and the program's break checks.
struct CallCounts {
    long softwareInterrupt = 0;
    long getSystemDate = 0;
    long setSystemDate = 0;
    long driveCheck = 0;
    long fileOpen = 0;
    long fileCreate = 0;
    long fileDeviceInfo = 0;
    long fileRead = 0;
    long fileWrite = 0;
    long fileSeek = 0;
    long fileClose = 0;
    long extendedError = 0;
    long queryDisplay = 0;
    long putCell = 0;
    long placeCursor = 0;
    long setCursorShape = 0;
    long scrollRows = 0;
    long blankRows = 0;
    long isConsoleStream = 0;
    long writeStdoutByte = 0;
    long readStdinByte = 0;
    long keyWaiting = 0;
    long readKeyEvent = 0;
    long writeReportText = 0;
    long waitAnyKey = 0;
    long checkBreak = 0;
};

// The simulated file services' open handles: handle numbers from 5 up, as DOS gives them.
struct OpenFile {
    int handle;
    bool writable;
    long position;
};

struct SimMachine {
    SimConfig config;

    // Clock
    std::array<uint8_t, 7> rtcBytes{};
    std::vector<Registers> rtcCalls;

    // DOS date
    SystemDate dosDate{};
    std::vector<DateSetRequest> dosDateSets;

    // Files
    std::vector<OpenFile> openFiles;
    int nextHandle = 5;
    int extendedErrorCode = 0;  // the DOS extended error code of the last failure, 0 for none

    // Display
    std::vector<Cell> cells;  // rows * columns, row 1 first
    int cursorRow = 1;
    int cursorColumn = 1;
    uint16_t cursorShape = 0x0607;

    // Keyboard
    std::deque<KeyEvent> keyBuffer;
    std::deque<SimKey> pendingKeys;
    long polls = 0;
    // Status polls in a row that found the buffer empty, since the last key arrived, the last
    // read or break check, or a poll that found a key.
    int emptyPollsInRow = 0;
    bool hookInstalled = false;
    bool breakRequested = false;
    bool pauseOn = false;
    bool systemBreakChecking = true;

    // Streams
    std::string stdinRemaining;
    std::size_t stdinPosition = 0;
    std::string stdoutBytes;

    // Process
    std::string prefixArea;  // the 127 bytes of the command tail area

    CallCounts calls;
};

SimMachine& machine();
// Sets the machine up for a new run from the configuration.
void resetMachine(const SimConfig& config);
// Closes the host files that the simulated file services still hold and forgets their state;
// resetMachine calls it first.
void resetFileServices();

// Thrown by exitProcess; caught only by the runner and the test harness.
struct ProgramExit {
    int status;
};
// Thrown when the program has polled too often or waits for a key that will never come.
struct StillWaiting {};

// Counts one keyboard poll and stops the program as still waiting past --max-polls.
void countPoll();

// DOS's own console output of one byte: a printable byte at the cursor, CR to column 1, LF to
// the next row, the whole screen scrolling up at the bottom.
void consoleOutputByte(uint8_t byte);

// The cell at 1-based row and column.
Cell& cellAt(int row, int column);

// The hook keys: taken by the keyboard hook when it is installed, lost otherwise.
void pressCtrlBreak();
void pressCtrlNumLock();

// The next key of --keys arrives: a hook key acts on the hook's flags, any other key enters the
// buffer. False when no key is left.
bool arriveNextKey();

}  // namespace sim
