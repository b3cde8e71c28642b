// Stand-in: replaced by the simulated DOS date proper.
#include "platform/sim/sim_machine.h"
#include "platform/system_date.h"

SystemDate getSystemDate() {
    ++sim::machine().calls.getSystemDate;
    return sim::machine().dosDate;
}
bool setSystemDate(int16_t, int16_t, int16_t) {
    ++sim::machine().calls.setSystemDate;
    return false;
}
