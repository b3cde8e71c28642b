/*
 * Turns the configured faults into the failure that a file service reports, and a failure into the
 * extended error code that goes with it. The configuration is read anew at each question and
 * nothing is stored here, so a changed fault set takes effect at the next service call. The
 * services ask for the hardware fault first and then record the code that belongs to the answer.
 */
#include "platform/sim/sim_file_faults.h"

namespace sim {

bool hasFault(FaultKind kind) {
    return machine().config.faults.count(kind) != 0;
}

FileFailure hardwareFaultFor(FileService service) {
    // These meet every file service, the drive check included.
    if (hasFault(FaultKind::notReady)) {
        return FileFailure::criticalNotReady;
    }
    if (hasFault(FaultKind::badMedia)) {
        return FileFailure::criticalUnknownMedia;
    }
    if (hasFault(FaultKind::noUnit)) {
        return FileFailure::criticalUnknownUnit;
    }
    if (hasFault(FaultKind::deviceError)) {
        return FileFailure::criticalOther;
    }
    // The general faults above win: with notReady and writeFault both set, a write reports
    // criticalNotReady. Write protection also stops a creation, while a write fault concerns
    // writes alone.
    const bool writes = service == FileService::write;
    if (hasFault(FaultKind::writeProtected) && (writes || service == FileService::create)) {
        return FileFailure::criticalWriteProtected;
    }
    if (hasFault(FaultKind::writeFault) && writes) {
        return FileFailure::criticalWriteFault;
    }
    return FileFailure::none;
}

int extendedErrorCodeOf(FileFailure failure) {
    switch (failure) {
        case FileFailure::none:
            return 0;
        case FileFailure::fileNotFound:
            return kDosFileNotFound;
        case FileFailure::pathNotFound:
            return kDosPathNotFound;
        case FileFailure::tooManyOpenFiles:
            return kDosTooManyOpenFiles;
        case FileFailure::accessDenied:
            return kDosAccessDenied;
        case FileFailure::criticalWriteProtected:
            return kDosWriteProtected;
        case FileFailure::criticalNotReady:
        case FileFailure::criticalDeviceNotReady:
            return kDosDriveNotReady;
        case FileFailure::criticalOutOfPaper:
            return kDosOutOfPaper;
        case FileFailure::criticalUnknownMedia:
            return kDosUnknownMedia;
        case FileFailure::criticalUnknownUnit:
            return kDosUnknownUnit;
        case FileFailure::criticalWriteFault:
            return kDosWriteFault;
        case FileFailure::other:
        case FileFailure::criticalOther:
            return kDosGeneralFailure;
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return kDosGeneralFailure;
}

}  // namespace sim
