// HOSTLINK.EXE: the FreeDOS test bed's link between the machine and the runner on the host. It
// writes one text line per step to QEMU's debug console (port E9h) and takes its orders from
// the command tail:
//
//   HOSTLINK P [K=n] [M=40|50] [S=row,col] [D=MMDDYYYY] [C=CCYYMMDD] [T=hhmmss] [H=1]
//     before a run: waits until n keys typed by the runner are in the keyboard buffer, sets the
//     text mode of 40x25 or 80x50, shows A:\SCREEN.TXT with the cursor at row,col, sets the DOS
//     date and time, then the clock's date (BIOS function 05h, with the century byte of the
//     CMOS) and time (function 03h, last, so that the run starts early in the second); with H=1
//     it then holds the clock (the SET bit) and writes the bytes into its registers as they
//     are, so that bytes of no real moment stay. Reports "YK GO" with the vectors. The clock's
//     date and time are packed BCD digits, the DOS date decimal.
//   HOSTLINK B
//     ends with the number of boots before this one as its status, counted in a CMOS byte
//     that nothing else uses and that a warm restart keeps, so that AUTOEXEC.BAT can tell the
//     boots of one machine apart.
//   HOSTLINK K
//     on a machine whose keyboard the runner cannot type on: installs the key feeder of
//     key_feeder.S on the timer interrupt and stays resident.
//   HOSTLINK R status
//     after a run: reports "YK END" with the status, the date and time of the BIOS and of the
//     CMOS, the DOS date and the vectors, then drops the typed keys and waits for a key, so that
//     the runner reads the screen before the next step of AUTOEXEC.BAT changes it.
#include "platform/dos/dos_machine.h"

extern "C" const char prefixCommandTail[];
extern "C" void keyFeederHandler();
extern "C" FarAddress previousTimerVector;
// The end of the program's stack, the last byte it needs (the link script's).
extern "C" const char __stack_top[];

namespace {

constexpr uint16_t kDebugConsolePort = 0xE9;
constexpr uint16_t kCmosIndexPort = 0x70;
constexpr uint16_t kCmosDataPort = 0x71;
constexpr uint8_t kCmosStatusA = 0x0A;
constexpr uint8_t kCmosUpdateInProgress = 0x80;
constexpr uint8_t kCmosStatusB = 0x0B;
constexpr uint8_t kCmosSet = 0x80;
constexpr uint8_t kCmosCentury = 0x32;
constexpr uint8_t kCmosBootCounter = 0x7E;
constexpr uint16_t kVideoSegment = 0xB800;
constexpr int kMaxColumns = 80;
constexpr int kMaxRows = 50;
constexpr uint8_t kWatchedVectors[] = {0x00, 0x04, 0x09, 0x15, 0x1B, 0x23, 0x24};

void writePort(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

void send(const char* text) {
    while (*text != '\0') {
        writePort(kDebugConsolePort, static_cast<uint8_t>(*text++));
    }
}

void sendHex(uint16_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        writePort(kDebugConsolePort,
                  static_cast<uint8_t>("0123456789ABCDEF"[(value >> shift) & 0xF]));
    }
}

void sendDecimal(uint16_t value, int digits) {
    char text[6] = {};
    int length = 0;
    do {
        text[length++] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0 || length < digits);
    while (length > 0) {
        writePort(kDebugConsolePort, static_cast<uint8_t>(text[--length]));
    }
}

void sendBytes(const uint8_t* bytes, int count) {
    for (int index = 0; index < count; ++index) {
        if (index != 0) {
            send(",");
        }
        sendHex(bytes[index], 2);
    }
}

InterruptRegisters callInterrupt(uint8_t number, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    InterruptRegisters registers = registersWith(ax);
    registers.cx = cx;
    registers.dx = dx;
    issueInterrupt(number, &registers);
    return registers;
}

uint8_t readCmos(uint8_t index) {
    writePort(kCmosIndexPort, index);
    return readPort(kCmosDataPort);
}

void writeCmos(uint8_t index, uint8_t value) {
    writePort(kCmosIndexPort, index);
    writePort(kCmosDataPort, value);
}

void sendVectors() {
    send(" vectors=");
    for (uint8_t number : kWatchedVectors) {
        FarAddress vector = interruptVector(number);
        sendHex(number, 2);
        send(":");
        sendHex(vector.segment, 4);
        send(":");
        sendHex(vector.offset, 4);
        send(number == 0x24 ? "" : ",");
    }
}

// The tail's words, each ended by a NUL in place of the blank after it.
char words[128];

const char* nextWord(const char* word) {
    while (*word != '\0') {
        ++word;
    }
    ++word;
    while (*word == '\0' && word < words + sizeof words - 1) {
        ++word;
    }
    return word;
}

int digitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    return (digit | 0x20) - 'a' + 10;
}

// Two digits as a packed BCD byte (or as the hexadecimal byte they spell).
uint8_t packedByte(const char* text) {
    return static_cast<uint8_t>(digitValue(text[0]) * 16 + digitValue(text[1]));
}

uint16_t decimal(const char* text, int digits) {
    uint16_t value = 0;
    for (int index = 0; index < digits && text[index] >= '0' && text[index] <= '9'; ++index) {
        value = static_cast<uint16_t>(value * 10 + digitValue(text[index]));
    }
    return value;
}

int keysInBuffer() {
    uint16_t head = readFarWord(kBiosDataSegment, 0x1A);
    uint16_t tail = readFarWord(kBiosDataSegment, 0x1C);
    uint16_t start = readFarWord(kBiosDataSegment, 0x80);
    uint16_t end = readFarWord(kBiosDataSegment, 0x82);
    int bytes = tail >= head ? tail - head : (end - start) - (head - tail);
    return bytes / 2;
}

char screenText[kMaxRows * (kMaxColumns + 2) + 64];

void showScreenFile(const char* position) {
    static const char path[] = "A:\\SCREEN.TXT";
    InterruptRegisters open = registersWith(0x3D00);
    open.dx = offsetOf(path);
    int length = 0;
    if (callDos(open)) {
        InterruptRegisters read = registersWith(0x3F00);
        read.bx = open.ax;
        read.cx = sizeof screenText;
        read.dx = offsetOf(screenText);
        if (callDos(read)) {
            length = read.ax;
        }
        InterruptRegisters close = registersWith(0x3E00);
        close.bx = open.ax;
        callDos(close);
    }
    // The text mode's size as the video BIOS keeps it.
    int columns = readFarWord(kBiosDataSegment, 0x4A);
    int rows = readFarByte(kBiosDataSegment, 0x84) + 1;
    int row = 0;
    int column = 0;
    for (int index = 0; index < length && row < rows; ++index) {
        char byte = screenText[index];
        if (byte == '\n') {
            ++row;
            column = 0;
        } else if (byte != '\r' && column < columns) {
            writeFarWord(kVideoSegment, static_cast<uint16_t>((row * columns + column) * 2),
                         static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(byte)));
            ++column;
        }
    }
    const char* comma = position;
    while (*comma != ',' && *comma != '\0') {
        ++comma;
    }
    uint16_t cursorRow = decimal(position, 3);
    uint16_t cursorColumn = *comma == ',' ? decimal(comma + 1, 3) : 1;
    callInterrupt(0x10, 0x0200, 0,
                  static_cast<uint16_t>(((cursorRow - 1) << 8) | (cursorColumn - 1)));
}

void prepare(const char* word) {
    const char* textMode = nullptr;
    const char* screen = nullptr;
    const char* dosDate = nullptr;
    const char* clockDate = nullptr;
    const char* clockTime = nullptr;
    bool holdClock = false;
    int typeAhead = 0;
    for (; *word != '\0'; word = nextWord(word)) {
        if (word[1] != '=') {
            continue;
        }
        switch (word[0]) {
            case 'K':
                typeAhead = decimal(word + 2, 2);
                break;
            case 'S':
                screen = word + 2;
                break;
            case 'M':
                textMode = word + 2;
                break;
            case 'D':
                dosDate = word + 2;
                break;
            case 'C':
                clockDate = word + 2;
                break;
            case 'T':
                clockTime = word + 2;
                break;
            case 'H':
                holdClock = true;
                break;
            default:
                break;
        }
    }
    if (typeAhead > 0) {
        send("YK READY\n");
        while (keysInBuffer() < typeAhead) {
        }
    }
    if (textMode != nullptr) {
        // 40 columns: mode 01h; 50 rows: mode 03h with the 8x8 font of the VGA (BL 0: block 0).
        callInterrupt(0x10, textMode[0] == '4' ? 0x0001 : 0x0003);
        if (textMode[0] == '5') {
            callInterrupt(0x10, 0x1112);
        }
    }
    if (screen != nullptr) {
        showScreenFile(screen);
    }
    if (dosDate != nullptr) {
        InterruptRegisters set = callInterrupt(
            0x21, 0x2B00, decimal(dosDate + 4, 4),
            static_cast<uint16_t>((decimal(dosDate, 2) << 8) | decimal(dosDate + 2, 2)));
        if (lowByte(set.ax) != 0) {
            send("YK REFUSED\n");
        }
    }
    if (clockTime != nullptr) {
        // The DOS time too, so that the DOS date turns at the clock's midnight.
        callInterrupt(
            0x21, 0x2D00,
            static_cast<uint16_t>((decimal(clockTime, 2) << 8) | decimal(clockTime + 2, 2)),
            static_cast<uint16_t>(decimal(clockTime + 4, 2) << 8));
    }
    if (clockDate != nullptr) {
        writePort(kCmosIndexPort, kCmosCentury);
        writePort(kCmosDataPort, packedByte(clockDate));
        callInterrupt(
            0x1A, 0x0500,
            static_cast<uint16_t>((packedByte(clockDate) << 8) | packedByte(clockDate + 2)),
            static_cast<uint16_t>((packedByte(clockDate + 4) << 8) | packedByte(clockDate + 6)));
    }
    if (clockTime != nullptr) {
        callInterrupt(
            0x1A, 0x0300,
            static_cast<uint16_t>((packedByte(clockTime) << 8) | packedByte(clockTime + 2)),
            static_cast<uint16_t>(packedByte(clockTime + 4) << 8));
    }
    if (holdClock && clockDate != nullptr && clockTime != nullptr) {
        // QEMU's clock turns what is written into a real moment while it runs; held by the SET
        // bit it keeps any byte. SeaBIOS's century came from function 05h above.
        writeCmos(kCmosStatusB, static_cast<uint8_t>(readCmos(kCmosStatusB) | kCmosSet));
        const uint8_t registers[] = {kCmosCentury, 0x09, 0x08, 0x07, 0x04, 0x02, 0x00};
        for (int index = 0; index < 7; ++index) {
            const char* digits = index < 4 ? clockDate + index * 2 : clockTime + (index - 4) * 2;
            writeCmos(registers[index], packedByte(digits));
        }
    }
    send("YK GO");
    sendVectors();
    send("\n");
}

void report(const char* status) {
    InterruptRegisters date = callInterrupt(0x1A, 0x0400);
    InterruptRegisters time = callInterrupt(0x1A, 0x0200);
    uint8_t bios[7] = {highByte(date.cx), lowByte(date.cx), highByte(date.dx), lowByte(date.dx),
                       highByte(time.cx), lowByte(time.cx), highByte(time.dx)};
    while ((readCmos(kCmosStatusA) & kCmosUpdateInProgress) != 0) {
    }
    uint8_t cmos[7] = {readCmos(kCmosCentury), readCmos(0x09), readCmos(0x08), readCmos(0x07),
                       readCmos(0x04),         readCmos(0x02), readCmos(0x00)};
    InterruptRegisters dos = callInterrupt(0x21, 0x2A00);
    send("YK END status=");
    send(status);
    send(" bios=");
    sendBytes(bios, 7);
    send(" cmos=");
    sendBytes(cmos, 7);
    send(" dos=");
    sendDecimal(highByte(dos.dx), 2);
    send("-");
    sendDecimal(lowByte(dos.dx), 2);
    send("-");
    sendDecimal(dos.cx, 4);
    sendVectors();
    send("\n");
    // Keys left over from the run must not answer the wait.
    for (;;) {
        InterruptRegisters waiting = callInterrupt(0x16, 0x0100);
        if ((waiting.flags & kZeroFlag) != 0) {
            break;
        }
        callInterrupt(0x16, 0x0000);
    }
    callInterrupt(0x16, 0x0000);
}

void installKeyFeeder() {
    for (uint16_t offset = 0x4F0; offset < 0x500; offset = static_cast<uint16_t>(offset + 2)) {
        writeFarWord(0, offset, 0);
    }
    previousTimerVector = interruptVector(0x08);
    setInterruptVector(0x08, programAddress(keyFeederHandler));
    // Keeps the prefix, the code, the data and the stack: the paragraphs up to the stack's end.
    callInterrupt(0x21, 0x3100, 0, static_cast<uint16_t>((offsetOf(__stack_top) + 15) / 16));
}

}  // namespace

extern "C" [[noreturn]] void dosProgramEntry() {
    int length = static_cast<uint8_t>(prefixCommandTail[-1]);
    for (int index = 0; index < length && index < static_cast<int>(sizeof words) - 2; ++index) {
        char byte = prefixCommandTail[index];
        words[index] = byte == ' ' || byte == '\r' ? '\0' : byte;
    }
    const char* first = words[0] == '\0' ? nextWord(words) : words;
    uint8_t status = 0;
    if (first[0] == 'B') {
        status = readCmos(kCmosBootCounter);
        writePort(kCmosIndexPort, kCmosBootCounter);
        writePort(kCmosDataPort, static_cast<uint8_t>(status + 1));
    } else if (first[0] == 'P') {
        prepare(nextWord(first));
    } else if (first[0] == 'K') {
        installKeyFeeder();
    } else if (first[0] == 'R') {
        report(nextWord(first));
    }
    InterruptRegisters exit = registersWith(static_cast<uint16_t>(0x4C00 | status));
    callDos(exit);
    for (;;) {
    }
}
