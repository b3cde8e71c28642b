// The clock in a dry run: the reads go through to the real clocks, and a date is not written
// but told. The run stops where the real one would be refused, with the same error: the devices
// behind are asked whether they would take the date.
#include <cerrno>
#include <string>

#include "platform/posix/clock/clock_device.h"
#include "platform/posix/host.h"

namespace posix {

extern const ClockDevice kDryRunClock;

namespace {

bool servesDryRun() {
    return hostSettings().dryRun;
}

int setDryRunClockDate(const CmosClockBytes& date) {
    const std::string what = "set the clock " + hostSettings().rtcDevice + " to " +
                             clockDateText(date) + ", keeping its time of day";
    const ClockAnswer answer = maySetClockDevicesDate(date, &kDryRunClock);
    if (answer.error == 0) {
        noteDryRunWrite(what);
        return 0;
    }
    noteDryRunStop(what);
    // A date that the devices behind all refused is refused as the kernel refuses it.
    return answer.handedOn || answer.error == kHandedOn ? EINVAL : answer.error;
}

}  // namespace

extern const ClockDevice kDryRunClock{"dry run", servesDryRun, nullptr, setDryRunClockDate,
                                      nullptr};

}  // namespace posix
