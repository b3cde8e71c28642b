// Stand-in: replaced by the state file proper.
#include "state/state_file.h"

void saveState(const StateRecord&) {}
void openStateForReading() {}
bool loadOpenedState(StateRecord&) { return false; }
void closeAllFiles() {}
