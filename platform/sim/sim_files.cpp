// The simulated DOS file services over the host folder that is drive C:. The only file there
// is C:\YEARKEEP.DAT, the folder's YEARKEEP.DAT; any other path is not found. The faults of the
// configuration act before the host is touched.
#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/files.h"
#include "platform/host/retrying_io.h"
#include "platform/sim/sim_file_faults.h"
#include "platform/sim/sim_host_files.h"
#include "platform/sim/sim_machine.h"
#include "state/state_file.h"

using sim::FaultKind;
using sim::FileService;
using sim::hasFault;
using sim::machine;

namespace {

// DOS gives a program twenty handles, five of them taken by the standard devices.
constexpr std::size_t kMaxOpenFiles = 15;
constexpr FileHandle kFirstFileHandle = 5;
// A disk file on drive C:, in the form of the device information word.
constexpr uint16_t kDiskFileOnDriveC = 0x0002;

// An open host file and the access it was given. Reads and writes check these flags themselves, so
// a refused access is reported before the host is asked.
struct HostFile {
    int descriptor;
    bool readable;
    bool writable;
};

// What the services remember between calls. The map owns the host descriptors: an entry is removed
// only together with the close of its descriptor.
struct FileServicesState {
    std::map<FileHandle, HostFile> files;
    FileHandle createdHandle = 0;  // a creation's handle until its close, which is never refused
    bool openFollowsCreation = false;
    // A file that the program created itself has normal attributes and no other holder: the
    // read-only, sharing and lock faults concern the file as it was before the run.
    bool createdThisRun = false;

    // Closes the host side and forgets the creation. The machine's own openFiles and nextHandle
    // are not touched here, so whoever resets the services has to bring those back in step.
    void closeEverything() {
        for (const auto& [handle, file] : files) {
            ::close(file.descriptor);
        }
        files.clear();
        createdHandle = 0;
        openFollowsCreation = false;
        createdThisRun = false;
    }
    ~FileServicesState() { closeEverything(); }
};

FileServicesState services;

// Records the extended code that extendedError() later translates. A service that succeeds does
// not clear it, so the code tells something only when it is asked for right after a failure.
FileFailure fail(FileFailure failure, int extendedCode) {
    machine().extendedErrorCode = extendedCode;
    return failure;
}

// For failures whose kind settles the code, such as accessDenied with 05h. Where DOS tells more
// than the kind does, as with a sharing violation (20h), the caller passes the code itself.
FileFailure fail(FileFailure failure) {
    return fail(failure, sim::extendedErrorCodeOf(failure));
}

FileResult failed(FileFailure failure, int extendedCode) {
    return FileResult{fail(failure, extendedCode), 0};
}

FileResult failed(FileFailure failure) {
    return FileResult{fail(failure), 0};
}

char upperCase(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 32) : character;
}

// DOS matches names without regard to case.
bool isStatePath(const char* path) {
    // Only the given path is folded to upper case, so StatePath itself must be in upper case. A
    // shorter path differs at its terminator, which ends the loop before anything behind it is
    // read.
    int16_t i = 0;
    for (; i < StatePath.length; ++i) {
        if (upperCase(path[i]) != StatePath.data[i]) {
            return false;
        }
    }
    // Refuses a longer name that merely begins with the state path.
    return path[i] == '\0';
}

// Looks at the drive letter alone, so any path that begins with "C:" or "c:" passes. The second
// character is read only after the first has matched, which keeps an empty path from being read
// past its end.
bool namesDriveC(const char* path) {
    return upperCase(path[0]) == 'C' && path[1] == ':';
}

// Puts a host error into DOS terms and records its extended code as well, so callers return the
// result as it is. ELOOP, which openHostStateFile gives for a link or for something other than a
// regular file, falls to the default and becomes a general failure.
FileFailure failureOfHostError(int error) {
    switch (error) {
        case ENOENT:
            return fail(FileFailure::fileNotFound);
        case ENOTDIR:
            return fail(FileFailure::pathNotFound);
        case EACCES:
        case EPERM:
        case EROFS:
            return fail(FileFailure::accessDenied);
        case EMFILE:
        case ENFILE:
            return fail(FileFailure::tooManyOpenFiles);
        default:
            return fail(FileFailure::other);
    }
}

// DOS gives out the lowest handle that is free.
void findNextHandle() {
    // With handles 5 and 7 open the next one is 6. This has to run after each change of the map,
    // because registerFile takes nextHandle without checking that it is free.
    FileHandle handle = kFirstFileHandle;
    while (services.files.count(handle) != 0) {
        ++handle;
    }
    machine().nextHandle = handle;
}

// Takes over the descriptor, which fileClose or closeEverything later closes. The file is entered
// both in the map and in the machine's openFiles list; the two must name the same handles, since
// positions are noted in the list and descriptors are found in the map.
FileResult registerFile(int descriptor, bool readable, bool writable) {
    sim::SimMachine& m = machine();
    const auto handle = static_cast<FileHandle>(m.nextHandle);
    services.files[handle] = HostFile{descriptor, readable, writable};
    m.openFiles.push_back(sim::OpenFile{handle, writable, 0});
    findNextHandle();
    return FileResult{FileFailure::none, static_cast<uint16_t>(handle)};
}

// The pointer stays good only until the entry is erased. A handle that was never given out, or is
// closed already, yields nullptr, which the services report as an invalid handle (06h).
HostFile* hostFileOf(FileHandle handle) {
    const auto found = services.files.find(handle);
    return found == services.files.end() ? nullptr : &found->second;
}

void notePosition(FileHandle handle, long position) {
    for (sim::OpenFile& file : machine().openFiles) {
        if (file.handle == handle) {
            file.position = position;
        }
    }
}

// What every open and creation meets before the host is asked.
FileFailure configuredOpenFailure(FileService service) {
    // The order decides which failure shows when several faults are set: hardware, then handles,
    // then the path, then the general open failure. Without any fault, the sixteenth file open at
    // once is the first to be refused.
    const FileFailure hardware = sim::hardwareFaultFor(service);
    if (hardware != FileFailure::none) {
        return fail(hardware);
    }
    if (hasFault(FaultKind::noHandles) || services.files.size() >= kMaxOpenFiles) {
        return fail(FileFailure::tooManyOpenFiles);
    }
    if (hasFault(FaultKind::pathNotFound)) {
        return fail(FileFailure::pathNotFound);
    }
    if (hasFault(FaultKind::openFails)) {
        return fail(FileFailure::other);
    }
    return FileFailure::none;
}

// Another program holding an existing file denies every open of it.
FileFailure heldFileFailure() {
    // Both faults give accessDenied; only the extended code, 20h for sharing and 21h for a lock,
    // tells them apart. With both set, sharing is reported.
    if (services.createdThisRun) {
        return FileFailure::none;
    }
    if (hasFault(FaultKind::sharing)) {
        return fail(FileFailure::accessDenied, sim::kDosSharingViolation);
    }
    if (hasFault(FaultKind::lock)) {
        return fail(FileFailure::accessDenied, sim::kDosLockViolation);
    }
    return FileFailure::none;
}

FileFailure creationFault() {
    // A full directory and a plain refusal are both accessDenied to the caller, with extended
    // codes 52h and 05h.
    if (hasFault(FaultKind::dirFull)) {
        return fail(FileFailure::accessDenied, sim::kDosNoDirectoryEntry);
    }
    if (hasFault(FaultKind::createDenied)) {
        return fail(FileFailure::accessDenied);
    }
    if (hasFault(FaultKind::createLost)) {
        return fail(FileFailure::fileNotFound);
    }
    return FileFailure::none;
}

// The state file's entry in the folder, once the path has been found to name it.
FileFailure lookUpStateFile(const char* path, sim::HostEntry& entry) {
    // A missing drive folder and a path other than the state file's both end as pathNotFound, and
    // entry is then left unwritten. An absent file is no failure here: fileOpen turns it into
    // fileNotFound, while fileCreate goes on to make the file.
    const auto& folder = machine().config.driveC;
    if (!folder || !isStatePath(path)) {
        return fail(FileFailure::pathNotFound);
    }
    entry = sim::examineHostStateFile(*folder);
    if (entry == sim::HostEntry::unreachable) {
        return fail(FileFailure::pathNotFound);
    }
    if (entry == sim::HostEntry::otherKind) {
        return fail(FileFailure::other);
    }
    return FileFailure::none;
}

}  // namespace

namespace sim {

// Also ends the memory of a creation, so the read-only, sharing and lock faults apply again to a
// file that an earlier run made.
void resetFileServices() {
    services.closeEverything();
}

}  // namespace sim

FileFailure driveCheck(const char* path, bool& exists) {
    ++machine().calls.driveCheck;
    exists = false;
    const FileFailure hardware = sim::hardwareFaultFor(FileService::driveCheck);
    if (hardware != FileFailure::none) {
        return fail(hardware);
    }
    // A drive that is not there is an answer, not a failure: the result is none and exists is
    // false. Only a hardware fault makes the check itself fail.
    exists = machine().config.driveC.has_value() && namesDriveC(path);
    return FileFailure::none;
}

FileResult fileOpen(const char* path, FileAccess access) {
    ++machine().calls.fileOpen;
    // Taken and cleared before anything can fail, so the first open after a creation uses the mark
    // up even when it is refused. The secondOpenFails fault can therefore meet that one open and
    // no later one, until the next creation.
    const bool followsCreation = services.openFollowsCreation;
    services.openFollowsCreation = false;
    const FileFailure configured = configuredOpenFailure(FileService::open);
    if (configured != FileFailure::none) {
        return FileResult{configured, 0};
    }
    sim::HostEntry entry{};
    const FileFailure lookUp = lookUpStateFile(path, entry);
    if (lookUp != FileFailure::none) {
        return FileResult{lookUp, 0};
    }
    if (followsCreation && hasFault(FaultKind::secondOpenFails)) {
        return failed(FileFailure::fileNotFound);
    }
    if (entry == sim::HostEntry::absent) {
        return failed(FileFailure::fileNotFound);
    }
    // Asked only once the file is known to exist, so a missing file is reported as not found even
    // while the sharing or lock fault is set.
    const FileFailure held = heldFileFailure();
    if (held != FileFailure::none) {
        return FileResult{held, 0};
    }
    const bool writing = access == FileAccess::writeOnly;
    // A read-only file still opens for reading; only the writing open is refused.
    if (writing && hasFault(FaultKind::readOnly) && !services.createdThisRun) {
        return failed(FileFailure::accessDenied);
    }
    // The folder can be taken from the optional here because lookUpStateFile has already failed
    // when there is none.
    const sim::HostOpen opened =
        sim::openHostStateFile(*machine().config.driveC, writing ? sim::HostOpenMode::writeOnly
                                                                 : sim::HostOpenMode::readOnly);
    // Still possible after a good look-up, as the host file can change or vanish between the two
    // steps, or its permissions can forbid the access.
    if (opened.descriptor < 0) {
        return FileResult{failureOfHostError(opened.error), 0};
    }
    return registerFile(opened.descriptor, !writing, writing);
}

FileResult fileCreate(const char* path) {
    ++machine().calls.fileCreate;
    const FileFailure configured = configuredOpenFailure(FileService::create);
    if (configured != FileFailure::none) {
        return FileResult{configured, 0};
    }
    const FileFailure fault = creationFault();
    if (fault != FileFailure::none) {
        return FileResult{fault, 0};
    }
    sim::HostEntry entry{};
    const FileFailure lookUp = lookUpStateFile(path, entry);
    if (lookUp != FileFailure::none) {
        return FileResult{lookUp, 0};
    }
    // Only absent or regularFile gets this far, so the other case means that there is no file yet.
    // The holder and read-only checks belong to a file that is already there and are skipped for a
    // new one.
    const bool exists = entry == sim::HostEntry::regularFile;
    if (exists) {
        const FileFailure held = heldFileFailure();
        if (held != FileFailure::none) {
            return FileResult{held, 0};
        }
        if (hasFault(FaultKind::readOnly) && !services.createdThisRun) {
            return failed(FileFailure::accessDenied);
        }
    }
    // An existing file is emptied in place, as a DOS creation does. For a new one, a name that has
    // appeared since the look-up makes the open fail instead of being overwritten.
    const sim::HostOpen opened =
        sim::openHostStateFile(*machine().config.driveC, exists ? sim::HostOpenMode::emptyExisting
                                                                : sim::HostOpenMode::createNew);
    if (opened.descriptor < 0) {
        return FileResult{failureOfHostError(opened.error), 0};
    }
    const FileResult created = registerFile(opened.descriptor, true, true);
    // Set only after the file is really open, so a failed creation leaves the marks of an earlier
    // one as they were.
    services.createdHandle = static_cast<FileHandle>(created.value);
    services.openFollowsCreation = true;
    services.createdThisRun = true;
    return created;
}

FileResult fileDeviceInfo(FileHandle handle) {
    ++machine().calls.fileDeviceInfo;
    const FileFailure hardware = sim::hardwareFaultFor(FileService::deviceInfo);
    if (hardware != FileFailure::none) {
        return failed(hardware);
    }
    if (hostFileOf(handle) == nullptr) {
        return failed(FileFailure::other, sim::kDosInvalidHandle);
    }
    // The same word serves every open handle, because only the state file on drive C: can be open.
    return FileResult{FileFailure::none, kDiskFileOnDriveC};
}

FileResult fileRead(FileHandle handle, uint8_t* buffer, uint16_t count) {
    ++machine().calls.fileRead;
    const FileFailure hardware = sim::hardwareFaultFor(FileService::read);
    if (hardware != FileFailure::none) {
        return failed(hardware);
    }
    if (hasFault(FaultKind::readFails)) {
        return failed(FileFailure::accessDenied);
    }
    if (hasFault(FaultKind::readSharing)) {
        return failed(FileFailure::accessDenied, sim::kDosSharingViolation);
    }
    // The configured faults come before this check, so with readFails set even an unknown handle
    // reports accessDenied and not 06h.
    const HostFile* file = hostFileOf(handle);
    if (file == nullptr) {
        return failed(FileFailure::other, sim::kDosInvalidHandle);
    }
    if (!file->readable) {
        return failed(FileFailure::accessDenied);
    }
    const ssize_t got =
        host::retryOnSignal([&] { return ::read(file->descriptor, buffer, count); });
    if (got < 0) {
        return failed(FileFailure::other);
    }
    // Asks the host for the pointer instead of adding up counts, so the noted position follows
    // what was really read. At the end of the file the read succeeds with 0 bytes and the position
    // stays.
    notePosition(handle, static_cast<long>(::lseek(file->descriptor, 0, SEEK_CUR)));
    return FileResult{FileFailure::none, static_cast<uint16_t>(got)};
}

FileResult fileWrite(FileHandle handle, const uint8_t* bytes, uint16_t count) {
    ++machine().calls.fileWrite;
    const FileFailure hardware = sim::hardwareFaultFor(FileService::write);
    if (hardware != FileFailure::none) {
        return failed(hardware);
    }
    // The refusal spares a write of zero bytes, so the file can still be cut while writeRefused is
    // set. The hardware faults above do not spare it.
    if (count > 0 && hasFault(FaultKind::writeRefused)) {
        return failed(FileFailure::accessDenied);
    }
    const HostFile* file = hostFileOf(handle);
    if (file == nullptr) {
        return failed(FileFailure::other, sim::kDosInvalidHandle);
    }
    if (!file->writable) {
        return failed(FileFailure::accessDenied);
    }
    // Needed before the bytes go out: it is the place of the cut for an empty write and the base
    // of the new position for any other.
    const off_t position = ::lseek(file->descriptor, 0, SEEK_CUR);
    if (position < 0) {
        return failed(FileFailure::other);
    }
    if (count == 0) {
        // A write of nothing cuts the file at the file pointer.
        if (::ftruncate(file->descriptor, position) != 0) {
            return failed(FileFailure::other);
        }
        return FileResult{FileFailure::none, 0};
    }
    // A full disk takes only part of what it is given, and says how much.
    const std::size_t wanted = hasFault(FaultKind::diskFull) ? count / 2 : count;
    // With diskFull set, a write of 7 bytes puts down 3 and a write of 1 puts down none. Both
    // count as success, so the caller must compare the returned count with the one it asked for.
    const host::WriteAllResult put = host::writeAll(file->descriptor, bytes, wanted);
    const std::size_t written = put.written;
    // Once some bytes are written, a host error shows only as a short count. With none written, a
    // full disk, a spent quota or a file-size limit gives success with 0 bytes, as DOS reports a
    // full disk; any other error is a failure.
    if (written == 0 && put.error != 0 && put.error != ENOSPC && put.error != EDQUOT &&
        put.error != EFBIG) {
        return failed(FileFailure::other);
    }
    notePosition(handle, static_cast<long>(position) + static_cast<long>(written));
    return FileResult{FileFailure::none, static_cast<uint16_t>(written)};
}

SeekResult fileSeek(FileHandle handle, SeekOrigin origin, int32_t offset) {
    ++machine().calls.fileSeek;
    const FileFailure hardware = sim::hardwareFaultFor(FileService::seek);
    if (hardware != FileFailure::none) {
        return SeekResult{fail(hardware), 0};
    }
    if (hasFault(FaultKind::seekFails)) {
        return SeekResult{fail(FileFailure::other, sim::kDosSeekError), 0};
    }
    const HostFile* file = hostFileOf(handle);
    if (file == nullptr) {
        return SeekResult{fail(FileFailure::other, sim::kDosInvalidHandle), 0};
    }
    // An origin that is neither the start nor the current place counts from the end, so offset 0
    // there returns the file's size.
    const int whence = origin == SeekOrigin::fromStart     ? SEEK_SET
                       : origin == SeekOrigin::fromCurrent ? SEEK_CUR
                                                           : SEEK_END;
    const off_t position = ::lseek(file->descriptor, offset, whence);
    // The result is a signed 32-bit position, so a place beyond INT32_MAX is reported as a seek
    // error instead of being cut to fit.
    if (position < 0 || position > INT32_MAX) {
        return SeekResult{fail(FileFailure::other, sim::kDosSeekError), 0};
    }
    notePosition(handle, static_cast<long>(position));
    return SeekResult{FileFailure::none, static_cast<int32_t>(position)};
}

FileFailure fileClose(FileHandle handle) {
    sim::SimMachine& m = machine();
    ++m.calls.fileClose;
    const auto found = services.files.find(handle);
    if (found == services.files.end()) {
        return fail(FileFailure::other, sim::kDosInvalidHandle);
    }
    // The handle is given back whatever the close reports, so that no host file stays open.
    ::close(found->second.descriptor);
    services.files.erase(found);
    // Follows the erase, so that the handle just given back can be the next one given out.
    findNextHandle();
    // Worked out before createdHandle is cleared, because the closeFails check below still needs
    // it. Clearing matters since numbers are reused: a file created as handle 5 and closed may be
    // opened again as 5, and that second close can be refused. The value 0 matches no file, as
    // file handles start at 5.
    const bool closesCreation = handle == services.createdHandle;
    if (closesCreation) {
        services.createdHandle = 0;
    }
    m.openFiles.erase(
        std::remove_if(m.openFiles.begin(), m.openFiles.end(),
                       [handle](const sim::OpenFile& file) { return file.handle == handle; }),
        m.openFiles.end());
    // Faults are looked at only after the clean-up, so a failed close has still ended the handle;
    // closing it again gives an invalid handle.
    const FileFailure hardware = sim::hardwareFaultFor(FileService::close);
    if (hardware != FileFailure::none) {
        return fail(hardware);
    }
    // Spares the close of a creation, but the hardware faults above meet that close too.
    if (hasFault(FaultKind::closeFails) && !closesCreation) {
        return fail(FileFailure::accessDenied);
    }
    return FileFailure::none;
}

ExtendedError extendedError() {
    sim::SimMachine& m = machine();
    ++m.calls.extendedError;
    // DOS has this call from version 3.0 on; an earlier version, such as 0x0200, gets unavailable
    // whatever code is recorded.
    if (m.config.dosVersion < 0x0300) {
        return ExtendedError::unavailable;
    }
    // Only the three reasons that hide behind accessDenied are told apart; a plain 05h, like any
    // other code, is otherReason. Asking does not clear the code, so a second call gives the same
    // answer.
    switch (m.extendedErrorCode) {
        case sim::kDosSharingViolation:
            return ExtendedError::sharingViolation;
        case sim::kDosLockViolation:
            return ExtendedError::lockViolation;
        case sim::kDosNoDirectoryEntry:
            return ExtendedError::noDirectoryEntry;
        default:
            return ExtendedError::otherReason;
    }
}
