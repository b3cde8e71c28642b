// Stand-in: replaced by the console proper.
#include "console/console.h"

namespace {
ConsoleState console;
}

void initConsole() { console = ConsoleState{}; console.outputRedirected = true; }
const ConsoleState& consoleState() { return console; }
void clearScreen() {}
void printText(TextView) {}
void printLine(TextView) {}
void endLine() {}
void formatFields(TextView, const int16_t*, int16_t, LineText& result) { result.length = 0; }
PolledKey pollKey() { return PolledKey{{0, 0}, 0}; }
void restoreConsole() {}
