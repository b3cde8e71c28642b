// Checks the DOS program's software-interrupt call on a real DOS: the number by reference, the
// registers there and back, the flags mask, the caller's flags afterwards, and the extra flags
// word that interrupts 25h and 26h leave on the stack. Writes one line per check to
// PLATFORM.TXT: "ok NAME" or "not ok NAME".
#include "platform/bios.h"
#include "platform/dos/dos_machine.h"

extern "C" void recordingHandler();
extern "C" void extraWordHandler();
extern "C" volatile uint8_t handlerCalls;
// Read in the order AX, BX, CX, DX, SI, DI, BP, flags. BP follows DI here, whereas in Registers it
// precedes SI.
extern "C" volatile uint16_t seenRegisters[8];

namespace {

constexpr uint8_t kTestVector = 0x60;
constexpr uint16_t kFlagsBitOne = 0x0002;  // always set in a pushed flags word

char report[2048];
int reportLength;
int failures;

// Text beyond the 2048 bytes is dropped. No terminator is stored, so reportLength alone marks the
// end.
void append(const char* text) {
    while (*text != '\0' && reportLength < static_cast<int>(sizeof report)) {
        report[reportLength++] = *text++;
    }
}

void check(bool good, const char* name) {
    append(good ? "ok " : "not ok ");
    append(name);
    append("\r\n");
    if (!good) {
        ++failures;
    }
}

uint16_t processorFlags() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    return flags;
}

// Two readings can be compared only when both are taken in the same function, as the checks below
// do.
uint32_t stackPointer() {
    uint32_t pointer;
    asm volatile("movl %%esp, %0" : "=r"(pointer));
    return pointer;
}

// All fourteen bytes differ, so a swapped register or a swapped register half shows up in a
// comparison.
Registers sample() {
    return Registers{0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0};
}

bool same(const Registers& a, const Registers& b) {
    return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.bp == b.bp &&
           a.si == b.si && a.di == b.di && a.flags == b.flags;
}

void checkRefusedNumbers() {
    // 0100h is the first number past the range; 7F60h has the usable low byte 60h, so cutting the
    // number to a byte would wrongly accept it.
    const int16_t numbers[] = {0x0100, -1, -5, 0x7F60};
    for (int16_t refused : numbers) {
        int16_t number = refused;
        const Registers in = sample();
        // Filled with -1, which no field of the sample holds, so a copy of the input into the
        // output is noticed.
        Registers out{-1, -1, -1, -1, -1, -1, -1, -1};
        const Registers before = out;
        handlerCalls = 0;
        softwareInterrupt(number, in, out);
        check(number == -1 && same(out, before) && handlerCalls == 0,
              "a number outside 0 to 255 becomes -1, issues nothing and leaves the record");
    }
}

void checkRoundTrip() {
    const FarAddress saved = interruptVector(kTestVector);
    setInterruptVector(kTestVector, programAddress(recordingHandler));
    Registers record = sample();
    // The loadable mask lets the trap flag through, and setting it would single-step the processor
    // after the load.
    record.flags = static_cast<int16_t>(0xFEFF);  // every bit but the trap flag
    int16_t number = kTestVector;
    handlerCalls = 0;
    // Starts with the direction flag clear and interrupts on. The record sets the direction flag,
    // so a flag left over from the call would be seen in flagsAfter.
    asm volatile("cld\n\tsti");
    const uint32_t stackBefore = stackPointer();
    // One record serves as input and output, so this also covers results written over the values
    // just loaded.
    softwareInterrupt(number, record, record);
    const uint32_t stackAfter = stackPointer();
    // Read before the vector is restored and the checks run, because that code may change the
    // flags.
    const uint16_t flagsAfter = processorFlags();
    setInterruptVector(kTestVector, saved);

    check(number == kTestVector && handlerCalls == 1, "the interrupt is issued once");
    check(seenRegisters[0] == 0x0102 && seenRegisters[1] == 0x0304 && seenRegisters[2] == 0x0506 &&
              seenRegisters[3] == 0x0708 && seenRegisters[4] == 0x0B0C &&
              seenRegisters[5] == 0x0D0E && seenRegisters[6] == 0x090A,
          "AX, BX, CX, DX, SI, DI and BP are loaded from the record");
    // With the mask 0FD5h, FEFFh becomes 0ED5h, and the fixed bit makes it 0ED7h.
    check(seenRegisters[7] == ((0xFEFF & kLoadableFlagsMask) | kFlagsBitOne),
          "the flags are loaded through the mask 0FD5h");
    check(static_cast<uint16_t>(record.ax) == 0x1111 &&
              static_cast<uint16_t>(record.bx) == 0x2222 &&
              static_cast<uint16_t>(record.cx) == 0x3333 &&
              static_cast<uint16_t>(record.dx) == 0x4444 &&
              static_cast<uint16_t>(record.si) == 0x5555 &&
              static_cast<uint16_t>(record.di) == 0x6666 &&
              static_cast<uint16_t>(record.bp) == 0x7777,
          "the registers come back into the record");
    check((record.flags & 0x0001) != 0, "the flags word comes back, the service's carry included");
    check((flagsAfter & 0x0400) == 0 && (flagsAfter & 0x0200) != 0,
          "the caller's own flags are restored");
    check(stackBefore == stackAfter, "the stack is as before");
}

// DOS returns from interrupts 25h and 26h with the flags pushed by the INT still on the stack. The
// vector is replaced during the call, so the DOS disk service is not reached, and it is put back
// before the results are checked.
void checkExtraWord(uint8_t vector) {
    const FarAddress saved = interruptVector(vector);
    setInterruptVector(vector, programAddress(extraWordHandler));
    Registers record = sample();
    int16_t number = vector;
    handlerCalls = 0;
    const uint32_t stackBefore = stackPointer();
    softwareInterrupt(number, record, record);
    const uint32_t stackAfter = stackPointer();
    setInterruptVector(vector, saved);
    check(handlerCalls == 1 && static_cast<uint16_t>(record.ax) == 0x0ABC &&
              (record.flags & 0x0001) != 0,
          vector == 0x25 ? "interrupt 25h reports through the live flags"
                         : "interrupt 26h reports through the live flags");
    check(stackBefore == stackAfter, vector == 0x25
                                         ? "the extra flags word of interrupt 25h is discarded"
                                         : "the extra flags word of interrupt 26h is discarded");
}

void writeReport() {
    constexpr char kName[] = "PLATFORM.TXT";
    // Function 3Ch creates the file or empties an existing one; CX 0 asks for ordinary attributes.
    InterruptRegisters create = registersWith(0x3C00);
    create.cx = 0;
    create.dx = offsetOf(kName);
    // Without a file there is nothing to write to, and the exit code alone carries the outcome.
    if (!callDos(create)) {
        return;
    }
    InterruptRegisters write = registersWith(0x4000);
    // AX holds the file handle after a successful create; the write and the close both need it in
    // BX.
    write.bx = create.ax;
    write.cx = static_cast<uint16_t>(reportLength);
    write.dx = offsetOf(report);
    callDos(write);
    InterruptRegisters close = registersWith(0x3E00);
    close.bx = create.ax;
    callDos(close);
}

}  // namespace

extern "C" [[noreturn]] void dosProgramEntry() {
    checkRefusedNumbers();
    checkRoundTrip();
    checkExtraWord(0x25);
    checkExtraWord(0x26);
    writeReport();
    // AH is 4Ch, end the program, and AL the exit code: 4C00h when every check passed, 4C01h for
    // one or more failures.
    InterruptRegisters exit = registersWith(static_cast<uint16_t>(0x4C00 | (failures != 0)));
    callDos(exit);
    // Keeps the function from returning, as noreturn demands, since callDos is an ordinary call to
    // the compiler.
    for (;;) {
    }
}
