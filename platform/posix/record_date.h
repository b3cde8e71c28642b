#pragma once
// yearkeep --record: the system clock's date and time become the record, in the RTC's time
// scale (as the boot run reads the RTC), when the system clock can be trusted: the kernel
// reports it synchronized, or it is later than the record (or there is none) and its year lies
// inside the window. It never sets a clock. Run at install, at shutdown and daily, it keeps the
// record fresh over a long uptime and writes the first one without a hand run.

namespace posix {

// The whole run of the mode, on the frame of the check: a record that cannot be read or saved
// ends it with its numbered error; a clock that cannot be trusted ends it without a record
// (status 1).
[[noreturn]] void recordSystemClock();

}  // namespace posix
