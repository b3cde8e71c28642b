// The DOSBox test harness: reads HARNESS.CFG, prepares the screen, the keyboard buffer and the
// standard streams, hooks the clock, the DOS date and the keyboard as configured, runs
// YEARKEEP.EXE with the configured command tail, and writes what the run left to RESULT.BIN.
#include "tests/dos/harness/harness_data.h"
#include "tests/dos/harness/harness_faults.h"
#include "tests/dos/harness/harness_frame.h"
#include "tests/dos/harness/harness_keyboard.h"
#include "tests/dos/harness/harness_screen.h"

// The dispatchers read config and note what they see in result while the program runs; writeResult
// then stores result as it lies in memory, so its layout is the file's format.
HarnessConfig config;
HarnessResult result;

// Only the address counts: releaseMemory takes it as the end of the harness's memory.
extern "C" char __stack_top[];

namespace {

constexpr char kConfigName[] = "HARNESS.CFG";
constexpr char kResultName[] = "RESULT.BIN";
constexpr char kProgramName[] = "YEARKEEP.EXE";
constexpr char kInputName[] = "STDIN.BIN";
constexpr char kOutputName[] = "STDOUT.BIN";

// The prefix area's two file control blocks, handed on to the program unchanged.
constexpr uint16_t kFirstControlBlock = 0x005C;
constexpr uint16_t kSecondControlBlock = 0x006C;

// The parameter block of DOS function 4Bh: seven words whose order DOS prescribes.
struct __attribute__((packed)) ExecParameters {
    uint16_t environment;  // 0: a copy of the harness's
    uint16_t tailOffset;
    uint16_t tailSegment;
    uint16_t firstBlockOffset;
    uint16_t firstBlockSegment;
    uint16_t secondBlockOffset;
    uint16_t secondBlockSegment;
};

constexpr int kTerminateVector = 0x22;

// The two extra bytes are the length in front and the carriage return behind.
char commandTail[kMaxTail + 2];
ExecParameters execParameters;
uint32_t vectorsBefore[256];

// The status tells where a run stopped: 2 for the configuration, 3 for a redirection, 4 for the
// result file, 0 for a run that was written out. The loop is there for [[noreturn]]; function 4Ch
// does not come back.
[[noreturn]] void quit(uint8_t status) {
    InterruptRegisters registers = registersWith(static_cast<uint16_t>(0x4C00 | status));
    callDos(registers);
    for (;;) {
    }
}

// `function` is the whole AX: 3D00h opens for reading, 3C00h creates or empties the file, with CX
// 0 for plain attributes. Gives -1 on failure.
int16_t openFile(const char* name, uint16_t function) {
    InterruptRegisters registers = registersWith(function);
    registers.cx = 0;
    registers.dx = offsetOf(name);
    return callDos(registers) ? static_cast<int16_t>(registers.ax) : int16_t{-1};
}

// Returns the bytes moved. A failure gives 0, the same as a read at the end of the file, so a
// caller that needs every byte compares the count.
uint16_t transfer(uint16_t function, int16_t handle, void* bytes, uint16_t count) {
    InterruptRegisters registers = registersWith(function);
    registers.bx = static_cast<uint16_t>(handle);
    registers.cx = count;
    registers.dx = offsetOf(bytes);
    return callDos(registers) ? registers.ax : uint16_t{0};
}

void closeFile(int16_t handle) {
    InterruptRegisters registers = registersWith(0x3E00);
    registers.bx = static_cast<uint16_t>(handle);
    callDos(registers);
}

// Makes standard handle `target` refer to the file, as a redirection on the command line does.
void redirect(const char* name, uint16_t openFunction, uint16_t target) {
    const int16_t handle = openFile(name, openFunction);
    if (handle < 0) {
        quit(3);
    }
    // After function 46h both handles refer to the same open file, so the first one can be closed
    // and the target stays usable.
    InterruptRegisters registers = registersWith(0x4600);
    registers.bx = static_cast<uint16_t>(handle);
    registers.cx = target;
    callDos(registers);
    closeFile(handle);
}

void readConfig() {
    const int16_t handle = openFile(kConfigName, 0x3D00);
    // The read must deliver the whole structure; a shorter file ends the harness before it has
    // changed anything.
    if (handle < 0 || transfer(0x3F00, handle, &config, sizeof config) != sizeof config ||
        config.magic[0] != 'Y' || config.magic[3] != '1') {
        quit(2);
    }
    closeFile(handle);
}

// The harness keeps only its own segment, so that the program gets the rest of memory.
void releaseMemory() {
    const uint16_t bytes = offsetOf(__stack_top);
    InterruptRegisters registers = registersWith(0x4A00);
    // Function 4Ah counts in paragraphs of 16 bytes, rounded up so that the stack's end stays
    // inside: 4660 bytes give 4675 / 16 = 292 paragraphs, or 4672 bytes.
    registers.bx = static_cast<uint16_t>((bytes + 15u) / 16u);
    callDos(registers);
}

void prepareScreen() {
    const bool monochrome = (config.options & kMonochrome) != 0;
    // The mode comes first, because setting it clears the screen and resets the font and the
    // cursor, which the steps below then arrange.
    callVideo(monochrome ? 0x0007 : config.columns == 40 ? 0x0001 : 0x0003);
    if (config.rows == 50) {
        callVideo(0x1112, 0x0000);  // the 8x8 font: 50 rows on a VGA
    }
    callVideo(0x0100, 0, 0x0607);
    const int cells = config.columns * config.rows;
    for (int i = 0; i < cells; ++i) {
        // A cell is a word with the character in the low byte and attribute 07h in the high one:
        // 'A' is stored as 0741h.
        writeFarWord(monochrome ? 0xB000 : 0xB800, static_cast<uint16_t>(i * 2),
                     static_cast<uint16_t>(0x0700 | config.screenText[i]));
    }
    // The configuration counts rows and columns from 1, the BIOS from 0: row 25, column 1 becomes
    // DX 1800h.
    callVideo(0x0200, 0, 0,
              static_cast<uint16_t>(((config.cursorRow - 1) << 8) | (config.cursorColumn - 1)));
}

void prepareKeyboard() {
    // Whatever DOSBox left in the buffer goes; then the keys typed ahead.
    const uint16_t tail = readFarWord(kBiosDataSegment, 0x001C);
    // A head equal to the tail is how the BIOS marks an empty buffer.
    writeFarWord(kBiosDataSegment, 0x001A, tail);
    for (int i = 0; i < config.typeAheadCount; ++i) {
        InterruptRegisters registers = registersWith(0x0500);
        registers.cx = static_cast<uint16_t>((config.typeAhead[i].scanCode << 8) |
                                             config.typeAhead[i].character);
        // Function 05h stores the key directly, so keys typed ahead do not pass the INT 15h
        // intercept as scripted ones do.
        issueInterrupt(0x16, &registers);
    }
}

void hook(uint8_t vector, FarAddress& previous, void (*handler)()) {
    // The old vector must be saved before the new one is set: a timer tick in between would enter
    // a handler whose way onward is still empty.
    previous = interruptVector(vector);
    setInterruptVector(vector, programAddress(handler));
}

void installHooks() {
    if ((config.options & kServeClock) != 0) {
        hook(0x1A, previousClockService, clockHook);
    }
    if ((config.options & kScriptKeys) != 0) {
        hook(0x16, previousKeyboardService, keyboardHook);
        hook(0x1C, previousTimerTick, timerHook);
    }
    // Function 2Ah is filtered only when the date is served, because dispatchDos answers it from
    // result without asking DOS. Function 2Bh is filtered in either case, so that each request is
    // logged.
    if ((config.options & kServeDate) != 0) {
        dosFunctionFiltered[0x2A] = 1;
    }
    dosFunctionFiltered[0x2B] = 1;
    dosFunctionFiltered[0x02] = 1;
    dosFunctionFiltered[0x06] = 1;
    dosFunctionFiltered[0x40] = 1;
    markFaultedFunctions();
    // Comes after the table is filled, so the filter starts with all its entries in place.
    hook(0x21, previousDosService, dosHook);
}

// Tests the same options as installHooks. A vector that was not hooked has no saved address, and
// writing that back would destroy it.
void removeHooks() {
    setInterruptVector(0x21, previousDosService);
    if ((config.options & kScriptKeys) != 0) {
        setInterruptVector(0x1C, previousTimerTick);
        setInterruptVector(0x16, previousKeyboardService);
    }
    if ((config.options & kServeClock) != 0) {
        setInterruptVector(0x1A, previousClockService);
    }
}

// Joins the segment and offset words of an entry in the table at 0000h: vector 21h has its offset
// at 84h and its segment at 86h.
uint32_t vectorAt(int number) {
    const auto offset = static_cast<uint16_t>(number * 4);
    return (uint32_t{readFarWord(0, static_cast<uint16_t>(offset + 2))} << 16) |
           readFarWord(0, offset);
}

void takeVectorSnapshot() {
    for (int i = 0; i < 256; ++i) {
        vectorsBefore[i] = vectorAt(i);
    }
}

// Notes every vector that the program left changed and puts it back, so that nothing of a
// stopped program stays hooked.
void compareAndRestoreVectors() {
    for (int i = 0; i < 256; ++i) {
        const uint32_t after = vectorAt(i);
        if (after == vectorsBefore[i]) {
            continue;
        }
        // DOS itself points the terminate vector at the harness's return for the program's run.
        if (i != kTerminateVector && result.vectorChangeCount < kMaxVectorChanges) {
            VectorChange& change = result.vectorChanges[result.vectorChangeCount++];
            change.vector = static_cast<uint8_t>(i);
            change.before = vectorsBefore[i];
            change.after = after;
        }
        // Also reached when the log is full and for the terminate vector, so every changed vector
        // goes back. An entry is two words, and an interrupt between the two writes would jump to
        // a mix of both addresses.
        asm volatile("cli");
        writeFarWord(0, static_cast<uint16_t>(i * 4), static_cast<uint16_t>(vectorsBefore[i]));
        writeFarWord(0, static_cast<uint16_t>(i * 4 + 2),
                     static_cast<uint16_t>(vectorsBefore[i] >> 16));
        asm volatile("sti");
    }
}

void runProgram() {
    // The length leaves out the carriage return: a tail of " /S" is stored as 3, the three
    // characters, then 0Dh.
    commandTail[0] = static_cast<char>(config.tailLength);
    for (int i = 0; i < config.tailLength; ++i) {
        commandTail[1 + i] = config.tail[i];
    }
    commandTail[1 + config.tailLength] = '\r';
    const uint16_t segment = programSegment();
    execParameters = ExecParameters{0,       offsetOf(commandTail), segment, kFirstControlBlock,
                                    segment, kSecondControlBlock,   segment};
    InterruptRegisters registers = registersWith(0x4B00);
    registers.dx = offsetOf(kProgramName);
    registers.bx = offsetOf(&execParameters);
    if (!callDos(registers)) {
        // AX holds DOS's error code. `finished` stays 0, which tells this case from a program that
        // ended with code 0.
        result.execError = registers.ax;
        return;
    }
    // DOS gives the exit code out once, so the whole AX is kept: the code in AL and the way the
    // program ended in AH.
    InterruptRegisters exitCode = registersWith(0x4D00);
    callDos(exitCode);
    result.exitCode = exitCode.ax;
    // Also stops dispatchTimer, whose hook is still in place, from pressing further keys.
    result.finished = 1;
}

void readRealClockAndDate() {
    // A served clock already has its last state in result, with any date that setDate wrote there;
    // reading the real one would overwrite it.
    if ((config.options & kServeClock) == 0) {
        InterruptRegisters date = registersWith(0x0400);
        issueInterrupt(0x1A, &date);
        InterruptRegisters time = registersWith(0x0200);
        issueInterrupt(0x1A, &time);
        // BCD in the order of the served clock: century, year, month, day, hour, minute, second.
        // The year 1999 arrives as 19h and 99h.
        const uint8_t bytes[7] = {highByte(date.cx), lowByte(date.cx),  highByte(date.dx),
                                  lowByte(date.dx),  highByte(time.cx), lowByte(time.cx),
                                  highByte(time.dx)};
        for (int i = 0; i < 7; ++i) {
            result.rtcBytes[i] = bytes[i];
        }
    }
    if ((config.options & kServeDate) == 0) {
        InterruptRegisters date = registersWith(0x2A00);
        callDos(date);
        result.dosYear = date.cx;
        result.dosMonth = highByte(date.dx);
        result.dosDay = lowByte(date.dx);
    }
}

void writeResult() {
    const int16_t handle = openFile(kResultName, 0x3C00);
    if (handle < 0) {
        quit(4);
    }
    transfer(0x4000, handle, &result, sizeof result);
    closeFile(handle);
}

}  // namespace

extern "C" [[noreturn]] void dosProgramEntry() {
    readConfig();
    result.magic[0] = 'Y';
    result.magic[1] = 'K';
    result.magic[2] = 'R';
    result.magic[3] = '1';
    // The served clock and date live in result from here on, so what is written at the end is
    // their state after the run.
    for (int i = 0; i < 7; ++i) {
        result.rtcBytes[i] = config.rtcBytes[i];
    }
    result.dosYear = config.dosYear;
    result.dosMonth = config.dosMonth;
    result.dosDay = config.dosDay;
    result.lastCriticalAnswer = 0xFF;

    releaseMemory();
    prepareScreen();
    prepareKeyboard();
    if ((config.options & kRedirectInput) != 0) {
        redirect(kInputName, 0x3D00, 0);
    }
    if ((config.options & kRedirectOutput) != 0) {
        redirect(kOutputName, 0x3C00, 1);
    }
    // The harness's own file calls for the setup are done by now and so stay out of the filter and
    // its log.
    installHooks();
    // Taken with the hooks in place, so that they count as the normal state and only the program's
    // changes stand out.
    takeVectorSnapshot();
    runProgram();
    result.lastCriticalAnswer = criticalAnswer;
    // Must come before removeHooks: afterwards the harness's own removed hooks would look like
    // changes and be put back.
    compareAndRestoreVectors();
    removeHooks();
    readRealClockAndDate();
    // For a program found still waiting, holdAsStillWaiting took the screen at that moment;
    // capturing again would replace it with what the ESC keys led to.
    if (result.stillWaiting == 0) {
        captureScreen();
    }
    writeResult();
    quit(0);
}
