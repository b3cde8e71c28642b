#pragma once
// The host side of the simulated drive C:: its folder holds the one file YEARKEEP.DAT, which is
// reached through a descriptor of the folder and never through a link. Host-only code.
#include <filesystem>

#include "state/state_file.h"

namespace sim {

constexpr const char* kHostStateFileName = kStateFileName.data;

enum class HostEntry {
    unreachable,  // the folder itself cannot be opened
    absent,
    regularFile,
    otherKind,  // a directory, a device, a FIFO, a socket or a link
};

// What stands at the file's name, the name's own entry, never a link's target.
HostEntry examineHostStateFile(const std::filesystem::path& folder);

// Whether the path names a folder, through a link as a user's path may. The host's files are
// examined with the C library's calls of this build, never with std::filesystem's: the C++
// library of a 32-bit target keeps a 32-bit time_t, and fails on a file or folder whose times
// lie past January 2038, as those of a PC whose clock has lost its year may.
bool isHostFolder(const std::filesystem::path& path);

enum class HostOpenMode { readOnly, writeOnly, createNew, emptyExisting };

// The descriptor, or -1 with the host's error number (ELOOP also when the name turned out not
// to be a regular file, or a link).
struct HostOpen {
    int descriptor;
    int error;
};

HostOpen openHostStateFile(const std::filesystem::path& folder, HostOpenMode mode);

}  // namespace sim
