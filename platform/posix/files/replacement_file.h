#pragma once
// The crash-safe replacement of a file in the state folder. The new content is written to a
// file of its own beside the old one, brought to the disk, and then renamed into the old one's
// place, so that the name holds the old content or the new, whole, whenever the process or the
// machine stops. A replacement left behind by a run that ended on the way is removed by the
// next one; it is never taken for the file itself.
#include <sys/stat.h>

#include <string>

#include "platform/posix/wide_time.h"

namespace posix {

struct Replacement {
    std::string target;  // the name that gets the new content
    std::string name;    // the replacement's own name while it is written
    int descriptor = -1;
    bool replacesFile = false;  // a file is there under the target's name
};

// Creates the replacement, empty and open for writing: with the mode and owner of the old file
// when its status is given, else as a new file of mode 0644 (less the umask). 0 or the error.
int beginReplacement(int folder, const std::string& target, const struct stat* old,
                     Replacement& replacement);
// Brings the content to the disk, puts it in the target's place and brings the folder's entry
// to the disk. 0, or the error of the failing step, which `step` then names; after a failure
// the replacement is gone and the target holds what it held before.
int commitReplacement(int folder, bool folderSyncable, Replacement& replacement, const char*& step);
// Drops the replacement; the target stays as it is.
void discardReplacement(int folder, Replacement& replacement);

}  // namespace posix
