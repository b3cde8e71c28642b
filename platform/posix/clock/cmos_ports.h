#pragma once
// The PC's CMOS clock chip through its index and data ports (70h and 71h), for the clocks whose
// date the kernel refuses to read. Only a process with the privilege to reach I/O ports gets
// them, and only on x86.
#include <cstdint>

namespace posix {

// Asks the kernel for the two ports; 0 when they can be used, else the error (EPERM without
// the privilege, ENOSYS where there are no such ports).
int openCmosPorts();

uint8_t readCmosRegister(uint8_t index);
void writeCmosRegister(uint8_t index, uint8_t value);

}  // namespace posix
