// The chosen clock devices and the requests made of them in the table's order.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/clock/clock_device.h"

namespace posix {

namespace {

// What an operation a device does not have answers: the device is passed over.
constexpr int kNotAsked = -2;

std::vector<const ClockDevice*> chosen;
bool probed = false;

// The operation asked of each chosen device after `after` that has it, until one answers.
template <typename Ask>
ClockAnswer askDevices(const ClockDevice* after, Ask ask) {
    bool past = after == nullptr;
    bool handedOn = false;
    for (const ClockDevice* device : chosen) {
        if (!past) {
            past = device == after;
            continue;
        }
        const int error = ask(*device);
        if (error == kNotAsked) {
            continue;
        }
        if (error != kHandedOn) {
            return ClockAnswer{error, handedOn};
        }
        handedOn = true;
    }
    return ClockAnswer{kHandedOn, handedOn};
}

}  // namespace

void chooseClockDevices() {
    if (probed) {
        return;
    }
    probed = true;
    for (const ClockDevice* const* device = clockDeviceTable(); *device != nullptr; ++device) {
        if ((*device)->serves()) {
            chosen.push_back(*device);
        }
    }
}

std::string clockDateText(const CmosClockBytes& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X%02X-%02X-%02X", date.century, date.year, date.month,
                  date.day);
    return text;
}

ClockAnswer readClockDevices(CmosClockBytes& bytes, const ClockDevice* after) {
    return askDevices(after, [&](const ClockDevice& device) {
        return device.read != nullptr ? device.read(bytes) : kNotAsked;
    });
}

ClockAnswer setClockDevicesDate(const CmosClockBytes& date, const ClockDevice* after) {
    return askDevices(after, [&](const ClockDevice& device) {
        return device.setDate != nullptr ? device.setDate(date) : kNotAsked;
    });
}

ClockAnswer maySetClockDevicesDate(const CmosClockBytes& date, const ClockDevice* after) {
    return askDevices(after, [&](const ClockDevice& device) {
        return device.maySetDate != nullptr ? device.maySetDate(date) : kNotAsked;
    });
}

}  // namespace posix
