// Stand-in: replaced by the simulated drive C: proper.
#include "platform/files.h"
#include "platform/sim/sim_machine.h"

FileFailure driveCheck(const char*, bool& exists) { exists = false; return FileFailure::none; }
FileResult fileOpen(const char*, FileAccess) { return {FileFailure::other, 0}; }
FileResult fileCreate(const char*) { return {FileFailure::other, 0}; }
FileResult fileDeviceInfo(FileHandle) { return {FileFailure::none, 0}; }
FileResult fileRead(FileHandle, uint8_t*, uint16_t) { return {FileFailure::none, 0}; }
FileResult fileWrite(FileHandle, const uint8_t*, uint16_t count) { return {FileFailure::none, count}; }
SeekResult fileSeek(FileHandle, SeekOrigin, int32_t) { return {FileFailure::none, 0}; }
FileFailure fileClose(FileHandle) { return FileFailure::none; }
ExtendedError extendedError() { return ExtendedError::unavailable; }
