// The configured faults of C:\YEARKEEP.DAT, brought about in the program's own INT 21h calls:
// each failure is the error return or the critical device error (INT 24h, with DOS's stack
// frame) that DOS gives for that condition, and function 59h then reports the extended error
// that goes with it. The rules follow the simulated PC's file services.
#include "tests/dos/harness/harness_faults.h"

#include "tests/dos/harness/harness_data.h"

namespace {

// The kind of call decides which faults can meet it: driveCheck and deviceInfo meet device errors
// alone, write and create meet the write protection as well, and the others add the refusals of
// their own function.
enum class Service { driveCheck, open, create, deviceInfo, read, write, seek, close };

// DOS error codes.
constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kTooManyOpenFiles = 0x04;
constexpr uint16_t kAccessDenied = 0x05;
constexpr uint16_t kSeekError = 0x19;
constexpr uint16_t kGeneralFailure = 0x1F;
// This code and the next two reach the program only through function 59h; AX carries kAccessDenied
// for them.
constexpr uint16_t kSharingViolation = 0x20;
constexpr uint16_t kLockViolation = 0x21;
constexpr uint16_t kNoDirectoryEntry = 0x52;

// Device error codes of INT 24h.
constexpr uint16_t kDeviceWriteProtected = 0x00;
constexpr uint16_t kDeviceUnknownUnit = 0x01;
constexpr uint16_t kDeviceNotReady = 0x02;
constexpr uint16_t kDeviceUnknownMedia = 0x07;
constexpr uint16_t kDeviceWriteFault = 0x0A;
constexpr uint16_t kDeviceGeneralFailure = 0x0C;
// INT 24h's AH: bit 0 a write; from DOS 3.10 on bits 3 to 5 allow fail, retry and ignore.
constexpr uint8_t kWriteOperation = 0x01;
constexpr uint8_t kAnswersAllowed = 0x38;

constexpr int kMaxHandles = 8;

struct FileState {
    int16_t handles[kMaxHandles];  // the program's handles of the state file, 0 when free
    int16_t createdHandle;         // a creation's handle until its close, which never fails
    bool openFollowsCreation;
    bool createdThisRun;     // the read-only, sharing and lock faults concern the file as it was
    uint16_t extendedError;  // of the last failure brought about here, 0 when none
};

// Starts as zeros, which read as no handles, no creation and no failure, so the first call needs
// no setup.
FileState state;

bool has(uint32_t fault) {
    return (config.faults & fault) != 0;
}

char upperCase(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 32) : character;
}

// True only for the full path, in upper or lower case. The byte after the last letter must be 0:
// "c:\yearkeep.dat" matches, while "C:\YEARKEEP.DATA" passes the loop and fails on its final A. A
// name without the drive fails at the first character.
bool namesStateFile(uint16_t segment, uint16_t offset) {
    constexpr char kStatePath[] = "C:\\YEARKEEP.DAT";
    int i = 0;
    for (; kStatePath[i] != '\0'; ++i) {
        const char character =
            static_cast<char>(readFarByte(segment, static_cast<uint16_t>(offset + i)));
        if (upperCase(character) != kStatePath[i]) {
            return false;
        }
    }
    return readFarByte(segment, static_cast<uint16_t>(offset + i)) == 0;
}

bool isStateHandle(uint16_t handle) {
    for (int16_t held : state.handles) {
        // A free slot holds 0, so without the first test handle 0, the standard input, would pass
        // for the state file.
        if (held != 0 && static_cast<uint16_t>(held) == handle) {
            return true;
        }
    }
    return false;
}

// Takes the first free slot. With all eight in use the handle is not kept, and its later calls go
// to DOS like those of other files.
void noteHandle(uint16_t handle) {
    for (int16_t& held : state.handles) {
        if (held == 0) {
            held = static_cast<int16_t>(handle);
            return;
        }
    }
}

void forgetHandle(uint16_t handle) {
    for (int16_t& held : state.handles) {
        if (static_cast<uint16_t>(held) == handle) {
            held = 0;
        }
    }
}

// Asks the DOS behind the hook for its version, the major number in AL and the minor in AH, as a
// plain number: 3.30 gives 3 and 30 and passes, 3.0 gives 3 and 0 and does not, 5.0 passes on AL
// alone.
bool dosFrom310() {
    InterruptRegisters registers = registersWith(0x3000);
    callThroughVector(&previousDosService, &registers);
    return lowByte(registers.ax) > 3 ||
           (lowByte(registers.ax) == 3 && highByte(registers.ax) >= 10);
}

// Answers the call without DOS seeing it: the error goes to AX and the carry flag is set in the
// caller's flags. The extended code is kept for function 59h and may differ: a sharing fault puts
// 05h in AX and leaves 20h for 59h.
uint16_t failWith(HookFrame& frame, uint16_t error, uint16_t extended) {
    setLow16(frame.eax, error);
    frame.flags = static_cast<uint16_t>(frame.flags | kCarryFlag);
    state.extendedError = extended;
    return kReturnToCaller;
}

uint16_t failWith(HookFrame& frame, uint16_t error) {
    return failWith(frame, error, error);
}

// The device error that the service meets, or -1.
int hardwareFault(Service service) {
    // The first match wins, so with several faults configured the order here decides the code. The
    // four faults of the drive itself come first and meet every service; the two about writing
    // depend on what is asked.
    if (has(kFaultNotReady)) {
        return kDeviceNotReady;
    }
    if (has(kFaultBadMedia)) {
        return kDeviceUnknownMedia;
    }
    if (has(kFaultNoUnit)) {
        return kDeviceUnknownUnit;
    }
    if (has(kFaultDeviceError)) {
        return kDeviceGeneralFailure;
    }
    const bool writes = service == Service::write;
    // Creation counts here because it writes the directory, but the write fault below concerns
    // writes of data alone.
    if (has(kFaultWriteProtected) && (writes || service == Service::create)) {
        return kDeviceWriteProtected;
    }
    if (has(kFaultWriteFault) && writes) {
        return kDeviceWriteFault;
    }
    // 0 is a real code, kDeviceWriteProtected, so "none" has to be negative and callers test for
    // >= 0.
    return -1;
}

// Leaves the device code and operation for the hook, which raises the error once it gets
// kRaiseCriticalError. A creation on DOS 5 has operation 01h | 38h = 39h, a read there 38h, and a
// read on DOS 3.0 has 00h.
uint16_t raiseCritical(Service service, int deviceCode) {
    criticalDeviceCode = static_cast<uint16_t>(deviceCode);
    uint8_t operation = 0;
    if (service == Service::write || service == Service::create) {
        operation = kWriteOperation;
    }
    if (dosFrom310()) {
        operation = static_cast<uint8_t>(operation | kAnswersAllowed);
    }
    criticalOperation = operation;
    // Replaces the answer to an earlier error, so that it cannot be taken for the answer to this
    // one.
    criticalAnswer = 0xFF;
    ++result.criticalErrors;
    // With 0 here, function 59h goes on to DOS and does not repeat an older simulated failure.
    state.extendedError = 0;
    return kRaiseCriticalError;
}

// Passes the call on to DOS and gives its registers back to the caller.
InterruptRegisters passOn(HookFrame& frame) {
    // The frame is overwritten with what DOS returned, so callers must read the inputs they still
    // need beforehand and take the outcome from the returned record. Clearing the extended error
    // lets DOS answer function 59h for this call, even if the call failed.
    InterruptRegisters registers = registersOf(frame);
    callThroughVector(&previousDosService, &registers);
    storeRegisters(frame, registers);
    state.extendedError = 0;
    return registers;
}

bool stateFileExists(const HookFrame& frame) {
    // Works on a copy, so the question leaves the caller's registers as they were for the real
    // call that follows; DS:DX already points to the path.
    InterruptRegisters registers = registersOf(frame);
    registers.ax = 0x4300;  // the file's attributes: found, and not a folder
    callThroughVector(&previousDosService, &registers);
    return (registers.flags & kCarryFlag) == 0 && (registers.cx & 0x10) == 0;
}

// What every open and creation of the state file meets first; 0 when nothing.
uint16_t openFault(HookFrame& frame, Service service) {
    const int hardware = hardwareFault(service);
    if (hardware >= 0) {
        return raiseCritical(service, hardware);
    }
    if (has(kFaultNoHandles)) {
        return failWith(frame, kTooManyOpenFiles);
    }
    if (has(kFaultPathNotFound)) {
        return failWith(frame, kPathNotFound);
    }
    if (has(kFaultOpenFails)) {
        return failWith(frame, kGeneralFailure);
    }
    // 0 cannot mean "no fault", because it is kReturnToCaller, the answer of a simulated failure.
    return 0xFFFF;
}

// Another program holding the existing file; 0xFFFF when nobody does.
uint16_t heldFault(HookFrame& frame) {
    if (state.createdThisRun) {
        return 0xFFFF;
    }
    if (has(kFaultSharing)) {
        return failWith(frame, kAccessDenied, kSharingViolation);
    }
    if (has(kFaultLock)) {
        return failWith(frame, kAccessDenied, kLockViolation);
    }
    return 0xFFFF;
}

uint16_t open(HookFrame& frame) {
    // Any open uses up the mark, even one that fails below, so kFaultSecondOpenFails can meet only
    // the first open after a successful creation.
    const bool followsCreation = state.openFollowsCreation;
    state.openFollowsCreation = false;
    const uint16_t fault = openFault(frame, Service::open);
    if (fault != 0xFFFF) {
        return fault;
    }
    if (followsCreation && has(kFaultSecondOpenFails)) {
        return failWith(frame, kFileNotFound);
    }
    // The faults inside concern an existing file. When there is none, DOS gives its own "not
    // found".
    if (stateFileExists(frame)) {
        const uint16_t held = heldFault(frame);
        if (held != 0xFFFF) {
            return held;
        }
        // The low two bits of AL are the access mode: 3D02h gives 2, which writes, while 3D40h
        // gives 0, since its sharing bits do not count.
        const bool writing = (lowByte(low16(frame.eax)) & 0x03) != 0;
        if (writing && has(kFaultReadOnly) && !state.createdThisRun) {
            return failWith(frame, kAccessDenied);
        }
    }
    const InterruptRegisters registers = passOn(frame);
    if ((registers.flags & kCarryFlag) == 0) {
        noteHandle(registers.ax);
    }
    return kReturnToCaller;
}

uint16_t create(HookFrame& frame) {
    const uint16_t fault = openFault(frame, Service::create);
    if (fault != 0xFFFF) {
        return fault;
    }
    // These three come before the question whether the file exists, so they meet the replacement
    // of an old file as well as the creation of a new one.
    if (has(kFaultDirFull)) {
        return failWith(frame, kAccessDenied, kNoDirectoryEntry);
    }
    if (has(kFaultCreateDenied)) {
        return failWith(frame, kAccessDenied);
    }
    if (has(kFaultCreateLost)) {
        return failWith(frame, kFileNotFound);
    }
    if (stateFileExists(frame)) {
        const uint16_t held = heldFault(frame);
        if (held != 0xFFFF) {
            return held;
        }
        if (has(kFaultReadOnly) && !state.createdThisRun) {
            return failWith(frame, kAccessDenied);
        }
    }
    const InterruptRegisters registers = passOn(frame);
    // Only a creation that DOS carried out changes the state. From then on the file is the
    // program's own, and createdThisRun lifts the read-only, sharing and lock faults.
    if ((registers.flags & kCarryFlag) == 0) {
        noteHandle(registers.ax);
        state.createdHandle = static_cast<int16_t>(registers.ax);
        state.openFollowsCreation = true;
        state.createdThisRun = true;
    }
    return kReturnToCaller;
}

uint16_t write(HookFrame& frame) {
    const uint16_t count = low16(frame.ecx);
    const int hardware = hardwareFault(Service::write);
    if (hardware >= 0) {
        return raiseCritical(Service::write, hardware);
    }
    // A write of no bytes sets the file's length in DOS and stores no data, so neither this fault
    // nor the full disk applies to it.
    if (count > 0 && has(kFaultWriteRefused)) {
        return failWith(frame, kAccessDenied);
    }
    // The call still succeeds: 10 bytes asked reach DOS as 5, and the program can tell only from
    // the count in AX.
    if (count > 0 && has(kFaultDiskFull)) {
        // A full disk takes the first half and says how much it took.
        setLow16(frame.ecx, static_cast<uint16_t>(count / 2));
    }
    passOn(frame);
    return kReturnToCaller;
}

uint16_t handleService(HookFrame& frame, Service service) {
    // Device errors come before the refusals below, as they do in openFault and write.
    const int hardware = hardwareFault(service);
    if (hardware >= 0) {
        return raiseCritical(service, hardware);
    }
    switch (service) {
        case Service::read:
            if (has(kFaultReadFails)) {
                return failWith(frame, kAccessDenied);
            }
            if (has(kFaultReadSharing)) {
                return failWith(frame, kAccessDenied, kSharingViolation);
            }
            break;
        case Service::seek:
            if (has(kFaultSeekFails)) {
                return failWith(frame, kSeekError);
            }
            break;
        case Service::close: {
            // Read before passOn, which replaces the frame's BX with what DOS returned.
            const uint16_t handle = low16(frame.ebx);
            // A refused close never reaches DOS, so the handle stays open and stays in the list,
            // and closing it again is refused again.
            if (has(kFaultCloseFails) && static_cast<int16_t>(handle) != state.createdHandle) {
                return failWith(frame, kAccessDenied);
            }
            // DOS gives a closed handle's number out again, so the exemption has to end here;
            // otherwise a later open that got the same number would escape kFaultCloseFails.
            if (static_cast<int16_t>(handle) == state.createdHandle) {
                state.createdHandle = 0;
            }
            const InterruptRegisters registers = passOn(frame);
            if ((registers.flags & kCarryFlag) == 0) {
                forgetHandle(handle);
            }
            return kReturnToCaller;
        }
        // deviceInfo has no refusal of its own and goes on to DOS.
        default:
            break;
    }
    passOn(frame);
    return kReturnToCaller;
}

uint16_t extendedError(HookFrame& frame) {
    // The last failure was not simulated, or a later call has gone through passOn, so DOS knows
    // the answer itself.
    if (state.extendedError == 0) {
        return kPassOn;
    }
    setLow16(frame.eax, state.extendedError);
    setLow16(frame.ebx, 0x0D01);  // class "unknown", action "retry"
    // Only CH changes: CX 1234h becomes 0234h. The stored code is not cleared, so asking twice
    // gives the same answer.
    setLow16(frame.ecx, static_cast<uint16_t>((low16(frame.ecx) & 0x00FF) | 0x0200));
    return kReturnToCaller;
}

}  // namespace

void markFaultedFunctions() {
    // Without faults these entries are left alone, and file calls are filtered only where
    // installHooks marks them for its own logging.
    if (config.faults == 0) {
        return;
    }
    constexpr uint8_t kFileFunctions[] = {0x36, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x42, 0x44, 0x59};
    // Function 59h belongs in the list although it touches no file: unfiltered, it would report
    // DOS's last error and not the simulated one.
    for (uint8_t function : kFileFunctions) {
        dosFunctionFiltered[function] = 1;
    }
}

uint16_t dispatchFileService(HookFrame& frame) {
    const uint16_t bx = low16(frame.ebx);
    const uint16_t dx = low16(frame.edx);
    switch (functionOf(frame)) {
        case 0x36:
            // Function 36h counts drives from 1 in DL, so 3 is C:, the state file's drive.
            if (lowByte(dx) == 3) {
                const int hardware = hardwareFault(Service::driveCheck);
                if (hardware >= 0) {
                    return raiseCritical(Service::driveCheck, hardware);
                }
            }
            return kPassOn;
        case 0x3C:
            // Open and creation are recognised by the path in DS:DX; the services below get only a
            // handle and rely on what those two noted.
            return namesStateFile(frame.ds, dx) ? create(frame) : kPassOn;
        case 0x3D:
            return namesStateFile(frame.ds, dx) ? open(frame) : kPassOn;
        case 0x3E:
            return isStateHandle(bx) ? handleService(frame, Service::close) : kPassOn;
        case 0x3F:
            return isStateHandle(bx) ? handleService(frame, Service::read) : kPassOn;
        case 0x40:
            return isStateHandle(bx) ? write(frame) : kPassOn;
        case 0x42:
            return isStateHandle(bx) ? handleService(frame, Service::seek) : kPassOn;
        case 0x44:
            // Subfunction 0 asks for the device information; the other subfunctions of 44h go to
            // DOS whatever the handle.
            return lowByte(low16(frame.eax)) == 0 && isStateHandle(bx)
                       ? handleService(frame, Service::deviceInfo)
                       : kPassOn;
        case 0x59:
            return extendedError(frame);
        default:
            return kPassOn;
    }
}
