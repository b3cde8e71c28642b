#pragma once
// Which of the configured faults meets which file service. Host-only code.
#include "platform/files.h"
#include "platform/sim/sim_machine.h"

namespace sim {

enum class FileService { driveCheck, open, create, deviceInfo, read, write, seek, close };

bool hasFault(FaultKind kind);

// The hardware fault that the service meets, or FileFailure::none.
FileFailure hardwareFaultFor(FileService service);

// DOS's extended error code for a failure of the kind, where the kind has one code.
int extendedErrorCodeOf(FileFailure failure);

// DOS extended error codes the simulated services report.
constexpr int kDosFileNotFound = 0x02;
constexpr int kDosPathNotFound = 0x03;
constexpr int kDosTooManyOpenFiles = 0x04;
constexpr int kDosAccessDenied = 0x05;
constexpr int kDosInvalidHandle = 0x06;
constexpr int kDosWriteProtected = 0x13;
constexpr int kDosUnknownUnit = 0x14;
constexpr int kDosDriveNotReady = 0x15;
constexpr int kDosSeekError = 0x19;
constexpr int kDosUnknownMedia = 0x1A;
constexpr int kDosWriteFault = 0x1D;
constexpr int kDosOutOfPaper = 0x1C;
constexpr int kDosGeneralFailure = 0x1F;
constexpr int kDosSharingViolation = 0x20;
constexpr int kDosLockViolation = 0x21;
constexpr int kDosNoDirectoryEntry = 0x52;

}  // namespace sim
