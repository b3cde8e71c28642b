// The simulated PC's window of valid years: the configuration's default, within the years DOS
// keeps a date for.
#include "platform/build_valid_years.h"
#include "platform/sim/sim_machine.h"

YearWindow defaultValidYears() {
    return sim::machine().config.defaultValidYears;
}

YearWindow settableValidYears() {
    return kDosSettableYears;
}
