// The simulated DOS date services: the date keeps years 1980 to 2099 and refuses dates that do
// not exist, as DOS does. Its date lives apart from the clock unless the configuration makes
// it a DOS that writes the dates it accepts into the clock.
#include "platform/host/bcd.h"
#include "platform/host/calendar.h"
#include "platform/sim/sim_machine.h"
#include "platform/system_date.h"

namespace {

constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2099;

bool isAcceptedDate(int year, int month, int day) {
    if (year < kFirstDosYear || year > kLastDosYear || month < 1 || month > 12) {
        return false;
    }
    return day >= 1 && day <= host::daysInMonth(year, month);
}

// What the clock driver of a DOS that keeps its date in the CMOS clock does with a date it
// accepts; the time of day stays.
void writeDateIntoClock(sim::SimMachine& m, int year, int month, int day) {
    m.rtcBytes[0] = host::packBcd(year / 100);
    m.rtcBytes[1] = host::packBcd(year % 100);
    m.rtcBytes[2] = host::packBcd(month);
    m.rtcBytes[3] = host::packBcd(day);
}

}  // namespace

SystemDate getSystemDate() {
    sim::SimMachine& m = sim::machine();
    ++m.calls.getSystemDate;
    return m.dosDate;
}

bool setSystemDate(int16_t year, int16_t month, int16_t day) {
    sim::SimMachine& m = sim::machine();
    ++m.calls.setSystemDate;
    const bool accepted = isAcceptedDate(year, month, day);
    m.dosDateSets.push_back(sim::DateSetRequest{year, month, day, accepted});
    if (accepted) {
        m.dosDate = SystemDate{year, month, day};
        if (m.config.dosDateWritesClock && !m.config.rtcFrozen) {
            writeDateIntoClock(m, year, month, day);
        }
    }
    return accepted;
}

bool setSystemDateWritesClock() {
    return sim::machine().config.dosDateWritesClock;
}
