#pragma once
// The state folder that is drive C:, as both sets of file operations see it: the folder opened
// once, its entries looked at without following a link, the checks of what this user may do
// there, and the account of a failing step.
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "platform/posix/host_failure.h"
#include "platform/posix/wide_time.h"

namespace posix {

// The file name inside drive C:'s root; false for a path on another drive or in a subfolder.
bool nameOnDriveC(const char* path, std::string& name);
bool isDriveC(const char* path);

// The folder's descriptor, opened at the first use; -1, with `error` set, when it cannot be
// opened. A folder that may be searched but not listed gives a descriptor that reaches its
// entries but cannot be synced.
int stateFolder(int& error);
bool stateFolderSyncable();

// Looks at the entry `name` of the folder without opening it and without following a link: 0
// for a plain file, with its status; else the error that an open would meet (ELOOP for a link,
// EACCES for anything else that is not a plain file, such as a device or a named pipe).
int lookAtPlainFile(const std::string& name, struct stat& status);
// Whether this user may replace the plain file `name`: it may be written, and the folder may
// take a new entry. 0 or the error that the replacement would meet.
int mayReplaceFile(const std::string& name);
// Whether this user may make a new entry in the folder: 0 or the error.
int mayAddToFolder();

// The host's path of a file of the folder, for the notes.
std::string statePathOf(const std::string& name);

// Why the step `what` ("creating") on the file `name` failed, in the user's terms; what stands
// at its path, looked at without following a link, tells a refusal apart from a missing
// permission.
HostFailure stateFileFailure(const char* what, const std::string& name, int error);
// The same as a file service's result: the failure kind of the error number, with the cause.
HostResult<FileResult> failedFileStep(const char* what, const std::string& name, int error);

}  // namespace posix
