// The simulated DOS date services: the date keeps years 1980 to 2099 and refuses dates that do
// not exist, as DOS does.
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
    }
    return accepted;
}
