// The start-up code's way into the program.
#include "driver/program.h"

extern "C" [[noreturn]] void dosProgramEntry() {
    yearkeepMain();
}
