#pragma once
// The host's error numbers as the failure kinds of the file services.
#include "platform/files.h"

namespace posix {

FileFailure fileFailureOfErrno(int error);
// What the extended error information tells after a failure with this error number.
ExtendedError extendedErrorOfErrno(int error);

}  // namespace posix
