#pragma once
// The terminal on the standard streams: its modes for the run and back, and the buffered output
// to standard output that the screen, the report text and redirected output share, so that
// their bytes keep their order.
#include <cstddef>
#include <string>

namespace posix {

// Whether standard input and standard output are terminals in use, decided once, when the run
// takes the terminal over; a run that never takes it over has both streams redirected. Standard
// output is a terminal in use, the screen, only for a run by hand without /Q: with /Q, or with
// input that is no terminal, its lines go out plain, as to a file.
bool inputIsTerminal();
bool outputIsTerminal();

// Keys come in as typed, without echo and without the line editing; Ctrl+S and Ctrl+Q are keys
// rather than flow control. Output goes out exactly as written. The screen does not wrap at its
// right edge. What this changes is saved and put back by restoreTerminal.
void takeOverTerminal();
// The terminal as the run found it: modes, cursor shown, attributes and wrapping as normal.
// Safe to call more than once.
void restoreTerminal();

// For a stop of the process (SIGTSTP): the terminal's modes as the run found them, the cursor
// shown and wrapping on, so that the shell gets back the terminal it knows. resumeTerminal
// puts back the run's own modes, hidden cursor and wrapping after the process continues (also
// when a shell changed the modes meanwhile). Both do nothing unless the run has the terminal.
void suspendTerminal();
void resumeTerminal();

// Whether the terminal turns Ctrl+C and Ctrl+backslash into signals.
bool signalKeysEnabled();
void setSignalKeys(bool enabled);

// Under systemd every line on standard output begins with its journal priority
// (journal_lines.h). The priority of the lines from now on only rises: a line that a failure or
// a change completes carries that failure's or change's priority.
void useJournalPriorities(bool enabled);
bool journalPriorities();
void raiseLinePriority(int priority);
int linePriority();
// A line that has not ended goes out as a line of its own; called at the end of the process.
void endOutputLine();

void writeOutput(const char* bytes, size_t count);
void writeOutput(const std::string& bytes);
void flushOutput();

// The terminal's wrap at the right edge and its cursor.
void setAutowrap(bool enabled);
void setCursorVisible(bool visible);

// The standard input's descriptor when it is a terminal in use for keys, -1 otherwise.
int keyboardDescriptor();

}  // namespace posix
