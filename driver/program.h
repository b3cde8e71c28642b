#pragma once

// The whole run: the frame's start, then the check. It never returns.
[[noreturn]] void yearkeepMain();
