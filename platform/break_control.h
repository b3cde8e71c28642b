#pragma once

// Ending the run: none of these ends it on a PC. On Linux, noteBreakCheck and pauseRequested
// take in the terminal's keys, and a second stop signal while a break waits ends the process by
// that signal; the simulator's pauseRequested stops a program that waits past its poll limit
// as still waiting.

// The keyboard hook sees every keystroke before the keyboard service stores it: Ctrl+Break sets
// the break request and Ctrl+Num Lock the pause request, and neither reaches the buffer. While
// a pause is on, the next other keystroke (not a shift key, a lock key or Insert) ends it and
// is consumed; Ctrl+Break only ends the pause.
void installKeyboardHook();
void removeKeyboardHook();

// Marks the start of one of the program's break checks.
void noteBreakCheck();
// Reads and clears the break request.
bool takeBreakRequest();
// Whether the pause is still on; called again and again while the program waits out a pause.
bool pauseRequested();

// The operating system's own Ctrl+C checking, switched off for the run and restored after it.
bool systemBreakChecking();
void setSystemBreakChecking(bool enabled);
