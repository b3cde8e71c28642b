// The kinds of clock, in the order they are probed at the start and asked for a date. The dry
// run comes first: it takes every write and lets every read through to the real clocks. A new
// kind of clock is a file of its own that defines its ClockDevice, and its line here.
#include "platform/posix/clock/clock_device.h"

namespace posix {

extern const ClockDevice kDryRunClock;  // dry_run_clock.cpp
extern const ClockDevice kKernelRtc;    // kernel_rtc.cpp
extern const ClockDevice kDirectCmos;   // direct_cmos.cpp

const ClockDevice* const* clockDeviceTable() {
    static const ClockDevice* const kTable[] = {&kDryRunClock, &kKernelRtc, &kDirectCmos, nullptr};
    return kTable;
}

}  // namespace posix
