#pragma once
// The causes of the failures that users meet, in their own terms, for the one line that the
// host adds on standard error to the numbered report of a failed run.
#include <string>

#include "console/error_numbers.h"
#include "platform/bios.h"

namespace posix {

// A date as the notes write it: "2021-01-15".
std::string dateText(int year, int month, int day);

// Why an operation on the state file failed ("no space left on the state folder's file
// system"); the system's own text for the rarer causes. `entryType` is the type bits of what
// stands at the file's path (0 when nothing or not known): a refusal of something that is not
// a plain file names what it is.
std::string stateFileCause(int error, unsigned entryType = 0);

// Why the state folder `folder` is no drive C:: it is something else than a folder (`error`
// 0), or it cannot be found (ENOENT, ENOTDIR).
std::string missingStateFolder(const std::string& folder, int error);

// Why the kernel took no date from the registers of the set-date service: a day that does not
// exist, or else a year outside what its clock keeps, which came from the record at `record`.
std::string refusedClockDate(const Registers& registers, const std::string& record);

// Why the system date was not set to this date: a date outside the years the system keeps
// (`error` 0), or the kernel's refusal.
std::string refusedSystemDate(int year, int month, int day, int error);

// What a run-time error of the core means when the host has nothing of its own to tell: the
// reading of the record at `record`, the system date. Empty for the other errors.
std::string runErrorCause(ErrorNumber number, const std::string& record);

}  // namespace posix
