// The kinds of clock in the order they are asked. The dry run comes first: it takes every write
// and lets every read through to the real clocks.
#include "platform/posix/clock/clock_device.h"

namespace posix {

const ClockDevice* const* clockDeviceTable() {
    static const ClockDevice* const kTable[] = {&kDryRunClock, &kKernelRtc, &kDirectCmos, nullptr};
    return kTable;
}

}  // namespace posix
