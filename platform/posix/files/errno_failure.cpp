#include "platform/posix/files/errno_failure.h"

#include <cerrno>

namespace posix {

FileFailure fileFailureOfErrno(int error) {
    switch (error) {
        case 0:
            return FileFailure::none;
        case ENOENT:
            return FileFailure::fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return FileFailure::pathNotFound;
        case EMFILE:
        case ENFILE:
            return FileFailure::tooManyOpenFiles;
        // A link where the file should be is refused, not followed; so is anything that is not
        // a plain file.
        case EACCES:
        case EPERM:
        case ELOOP:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
        case EAGAIN:
            return FileFailure::accessDenied;
        case EROFS:
            return FileFailure::criticalWriteProtected;
        case ENXIO:
        case ENODEV:
            return FileFailure::criticalUnknownUnit;
        case ENOMEDIUM:
            return FileFailure::criticalNotReady;
        case EMEDIUMTYPE:
            return FileFailure::criticalUnknownMedia;
        case EIO:
            return FileFailure::criticalOther;
        default:
            return FileFailure::other;
    }
}

ExtendedError extendedErrorOfErrno(int error) {
    switch (error) {
        // Another program holds the file.
        case ETXTBSY:
        case EBUSY:
            return ExtendedError::sharingViolation;
        // A lock on the file stands in the way.
        case EAGAIN:
            return ExtendedError::lockViolation;
        // The folder has no room for another entry.
        case ENOSPC:
        case EDQUOT:
        case EMLINK:
            return ExtendedError::noDirectoryEntry;
        default:
            return ExtendedError::otherReason;
    }
}

}  // namespace posix
