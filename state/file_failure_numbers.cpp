#include "state/file_failure_numbers.h"

// "Out of memory" never comes from here: the one file buffer is static, so opening the file
// needs no memory of its own.

namespace {

// Access denied on an open or a refused operation: another program holding the file or a
// region of it is told apart from a file that may not be written at all. Without extended
// error information there is no sharing or lock violation to report.
ErrorNumber deniedErrorNumber() {
    const ExtendedError reason = extendedError();
    if (reason == ExtendedError::sharingViolation || reason == ExtendedError::lockViolation) {
        return kErrorPermissionDenied;
    }
    return kErrorPathFileAccess;
}

}  // namespace

ErrorNumber criticalErrorNumber(FileFailure failure) {
    switch (failure) {
        case FileFailure::criticalWriteProtected:
            return kErrorPermissionDenied;
        case FileFailure::criticalNotReady:
            return kErrorDiskNotReady;
        case FileFailure::criticalUnknownMedia:
            return kErrorDiskMedia;
        case FileFailure::criticalUnknownUnit:
            return kErrorDeviceUnavailable;
        case FileFailure::criticalWriteFault:
            return kErrorDeviceFault;
        case FileFailure::criticalDeviceNotReady:
            return kErrorDeviceTimeout;
        case FileFailure::criticalOutOfPaper:
            return kErrorOutOfPaper;
        default:
            return kErrorDeviceIo;
    }
}

[[gnu::noinline]] ErrorNumber failureNumberOr(FileFailure failure, ErrorNumber otherwise) {
    return isCriticalFailure(failure) ? criticalErrorNumber(failure) : otherwise;
}

bool isCriticalFailure(FileFailure failure) {
    switch (failure) {
        case FileFailure::criticalWriteProtected:
        case FileFailure::criticalNotReady:
        case FileFailure::criticalDeviceNotReady:
        case FileFailure::criticalOutOfPaper:
        case FileFailure::criticalUnknownMedia:
        case FileFailure::criticalUnknownUnit:
        case FileFailure::criticalWriteFault:
        case FileFailure::criticalOther:
            return true;
        default:
            return false;
    }
}

ErrorNumber openFailureNumber(FileFailure failure) {
    switch (failure) {
        case FileFailure::fileNotFound:
            return kErrorFileNotFound;
        case FileFailure::pathNotFound:
            return kErrorPathNotFound;
        case FileFailure::accessDenied:
            return deniedErrorNumber();
        default:
            return failureNumberOr(failure, kErrorTooManyFiles);
    }
}

ErrorNumber createFailureNumber(FileFailure failure) {
    switch (failure) {
        case FileFailure::accessDenied: {
            // A full directory is the usual reason a creation is denied; a system that cannot
            // say why is taken to have the same reason.
            const ExtendedError reason = extendedError();
            if (reason == ExtendedError::noDirectoryEntry || reason == ExtendedError::unavailable) {
                return kErrorTooManyFiles;
            }
            return kErrorPathFileAccess;
        }
        case FileFailure::fileNotFound:
            return kErrorFileNotFound;
        default:
            return failureNumberOr(failure, kErrorTooManyFiles);
    }
}

ErrorNumber reopenFailureNumber(FileFailure failure) {
    switch (failure) {
        case FileFailure::accessDenied:
            return deniedErrorNumber();
        case FileFailure::fileNotFound:
            return kErrorFileNotFound;
        default:
            return failureNumberOr(failure, kErrorTooManyFiles);
    }
}

ErrorNumber refusedOperationNumber(FileFailure failure) {
    if (failure == FileFailure::accessDenied) {
        return deniedErrorNumber();
    }
    return failureNumberOr(failure, kErrorPathFileAccess);
}
