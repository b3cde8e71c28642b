/*
 * Holds two functions to tables of errno values: one gives the failure kind of a failed file call,
 * the other the extended error that tells more of its reason. The tests share no state, just a
 * shape: a local table of pairs, walked in a loop whose checks do not stop at a wrong row, so one
 * run reports all the wrong ones.
 */
#include "platform/posix/files/errno_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(ErrnoFailure, MapsTheHostsErrorsToTheFailureKinds) {
    struct FailureCase {
        int error;
        FileFailure failure;
    };
    const FailureCase cases[] = {
        {0, FileFailure::none},
        {ENOENT, FileFailure::fileNotFound},
        {ENOTDIR, FileFailure::pathNotFound},
        {ENAMETOOLONG, FileFailure::pathNotFound},
        {EMFILE, FileFailure::tooManyOpenFiles},
        {ENFILE, FileFailure::tooManyOpenFiles},
        {EACCES, FileFailure::accessDenied},
        {EPERM, FileFailure::accessDenied},
        {ELOOP, FileFailure::accessDenied},  // a link where the file should be
        {EISDIR, FileFailure::accessDenied},
        {EBUSY, FileFailure::accessDenied},
        {EROFS, FileFailure::criticalWriteProtected},
        {EIO, FileFailure::criticalOther},
        {ENXIO, FileFailure::criticalUnknownUnit},
        {ENOMEDIUM, FileFailure::criticalNotReady},
        {EMEDIUMTYPE, FileFailure::criticalUnknownMedia},
        {EINVAL, FileFailure::other},
        {ENOSPC, FileFailure::other},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(posix::fileFailureOfErrno(c.error), c.failure) << std::strerror(c.error);
    }
}

TEST(ErrnoFailure, TellsTheExtendedErrorOfADeniedAccess) {
    struct ExtendedCase {
        int error;
        ExtendedError extended;
    };
    // Errors that the first table files under one kind part here: EBUSY and EACCES are both
    // accessDenied there, yet one is a sharing violation and the other is not. ENOSPC, merely
    // other there, gets a more exact answer.
    const ExtendedCase cases[] = {
        {EBUSY, ExtendedError::sharingViolation},  {ETXTBSY, ExtendedError::sharingViolation},
        {EAGAIN, ExtendedError::lockViolation},    {ENOSPC, ExtendedError::noDirectoryEntry},
        {EDQUOT, ExtendedError::noDirectoryEntry}, {EACCES, ExtendedError::otherReason},
        {ELOOP, ExtendedError::otherReason},
    };
    for (const ExtendedCase& c : cases) {
        EXPECT_EQ(posix::extendedErrorOfErrno(c.error), c.extended) << std::strerror(c.error);
    }
}

}  // namespace
