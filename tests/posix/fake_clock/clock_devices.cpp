// The table of clock_devices.cpp with one kind of clock more: the file clock, asked before the
// kernel's. A program built with this file in place of the backend's own has the new kind.
#include "platform/posix/clock/clock_device.h"

namespace posix {

extern const ClockDevice kDryRunClock;  // dry_run_clock.cpp
extern const ClockDevice kFileClock;    // file_clock.cpp, the one line added
extern const ClockDevice kKernelRtc;    // kernel_rtc.cpp
extern const ClockDevice kDirectCmos;   // direct_cmos.cpp

const ClockDevice* const* clockDeviceTable() {
    static const ClockDevice* const kTable[] = {&kDryRunClock, &kFileClock, &kKernelRtc,
                                                &kDirectCmos, nullptr};
    return kTable;
}

}  // namespace posix
