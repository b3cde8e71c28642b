// Stand-in: replaced by the simulator's command line proper.
#include <iostream>

#include "platform/sim/sim_run.h"

int main() {
    const sim::SimResult result = sim::runSimulated(sim::SimConfig{});
    std::cout << sim::screenText(result);
    return result.exitStatus.value_or(124);
}
