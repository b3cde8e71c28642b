#pragma once
// The kinds of real-time clock behind the BIOS clock services. Each kind is a ClockDevice; the
// table of them (clock_devices.cpp) is probed once at the start, in its order, and the services
// then ask the devices that serve this machine in that order: a device that holds or takes no
// such date hands the request on to the next one (the kernel refuses a damaged date; the PC's
// CMOS registers hold it as it stands). Adding a kind of clock is a file with its ClockDevice
// and its line in the table.
#include <string>

#include "console/error_numbers.h"
#include "platform/posix/clock/cmos_clock.h"

namespace posix {

// What a device answers to a date that it does not hold or does not take: the next device in
// the table is asked.
constexpr int kHandedOn = -1;

struct ClockDevice {
    const char* name;
    // Whether the device serves this machine; asked once, at the start.
    bool (*serves)();
    // The date and the time of day as packed-BCD fields: 0, kHandedOn, or the error. Null for
    // a device that reads nothing itself.
    int (*read)(CmosClockBytes& bytes);
    // Sets century, year, month and day, keeping the time of day: 0, kHandedOn, or the error.
    int (*setDate)(const CmosClockBytes& date);
    // What setDate would answer, without writing: the dry run asks it.
    int (*maySetDate)(const CmosClockBytes& date);
};

// The devices that the table offers, in their order, ending with a null.
const ClockDevice* const* clockDeviceTable();

// Probes the table once; later calls leave the choice as it is.
void chooseClockDevices();

struct ClockAnswer {
    int error;      // 0, the error of the device that answered, or kHandedOn past the last
    bool handedOn;  // an earlier device handed the request on
};

// The request made of the chosen devices in order, from the one after `after` (null: from the
// first).
ClockAnswer readClockDevices(CmosClockBytes& bytes, const ClockDevice* after = nullptr);
ClockAnswer setClockDevicesDate(const CmosClockBytes& date, const ClockDevice* after = nullptr);
ClockAnswer maySetClockDevicesDate(const CmosClockBytes& date, const ClockDevice* after = nullptr);

// The date of century, year, month and day as they stand: "2021-01-15", "2094-02-29".
std::string clockDateText(const CmosClockBytes& date);

// A failing step of the clock, told and raised as the run's error; one place for the real run
// and the dry run alike.
[[noreturn]] void failClock(const char* what, int error, ErrorNumber number);

}  // namespace posix
