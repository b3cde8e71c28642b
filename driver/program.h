#pragma once

// The frame's start for the check: the state file that an earlier run in the same process left
// is forgotten, since that run's handles are gone, and every end of the run closes the open file.
void startCheckRun();

// The whole run: the frame's start, then the check. It never returns.
[[noreturn]] void yearkeepMain();
