/*
 * Turns error numbers, dates and register contents into the sentences a user reads after a
 * failure. The functions only build text: they set nothing, and a record or folder path is quoted,
 * not opened. The date explanations test again what could have led to the refusal, in a fixed
 * order, so the first cause that fits is the one told. Their tests therefore have to stay in step
 * with the code that refuses the dates, such as takeDateFromRegisters.
 */
#include "platform/posix/explanations.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/calendar.h"
#include "platform/posix/clock/host_date.h"
#include "platform/posix/clock/rtc_registers.h"

namespace posix {

std::string dateText(int year, int month, int day) {
    // Three numbers of at most 11 characters, two hyphens and the closing zero need 36 bytes, so
    // even nonsense dates fit.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string stateFileCause(int error, unsigned entryType) {
    // The type matters only for EACCES, which the file operations also use for entries that are
    // not plain files. It must hold the type bits alone, as a whole st_mode with its permission
    // bits would match no case. A plain file or an unknown type goes on to the second switch and
    // gets the system's text.
    if (error == EACCES) {
        switch (entryType) {
            case S_IFDIR:
                return "it is a folder, not a file";
            case S_IFIFO:
                return "it is a named pipe, not a plain file, and is never opened";
            case S_IFCHR:
            case S_IFBLK:
                return "it is a device, not a plain file, and is never opened";
            case S_IFSOCK:
                return "it is a socket, not a plain file";
            default:
                break;
        }
    }
    switch (error) {
        case ENOSPC:
            return "no space left on the state folder's file system";
        case EDQUOT:
            return "this user's disk quota on the state folder's file system is used up";
        case EFBIG:
            return "the file would grow past the largest file this process may write";
        case EROFS:
            return "the state folder's file system is mounted read-only";
        case EINTR:
            return "interrupted by a signal; run the command again";
        case EIO:
            return "the disk reported an input/output error";
        case ELOOP:
            return "it is a symbolic link, which is never followed";
        case EISDIR:
            return "it is a folder, not a file";
        case EMFILE:
        case ENFILE:
            return "too many files are open";
        default:
            return std::strerror(error);
    }
}

std::string missingStateFolder(const std::string& folder, int error) {
    // Error 0 means that the path was found but names something else, so this must be told apart
    // before the wording for a missing folder.
    if (error == 0) {
        return "the state folder " + folder + " is not a folder";
    }
    if (error == ENOTDIR) {
        return "the state folder " + folder + " does not exist: a part of its path is not a folder";
    }
    return "the state folder " + folder + " does not exist";
}

std::string refusedClockDate(const Registers& registers, const std::string& record) {
    int year = 0;
    int month = 0;
    int day = 0;
    // The numbers mean nothing unless all four bytes unpack, so this comes before they are used in
    // a message.
    if (!unpackDateRegisters(registers, year, month, day)) {
        return "the clock's date bytes are not decimal digits";
    }
    // A day that does not exist is told before the year is blamed: CX 2023h with DX 0229h gives
    // 2023-02-29 and stops here, while 1965-01-15 is a real day and goes on to the message about
    // the year.
    if (month < 1 || month > 12 || day < 1 || day > host::daysInMonth(year, month)) {
        return "the kernel does not accept the date " + dateText(year, month, day) +
               " for the clock: there is no such day";
    }
    // Years before its first, or past the last that the clock's hardware keeps.
    return "the kernel does not accept the year " + std::to_string(year) +
           " for the clock (the year was worked out from the record " + record + ")";
}

std::string refusedSystemDate(int year, int month, int day, int error) {
    // With error 0 the kernel gave no reason, so the cause is found by elimination: first the
    // range of years, then the calendar, and last the host's time.
    if (error == 0 && (year < kFirstSystemYear || year > kLastSystemYear)) {
        return "the system date cannot be set to " + dateText(year, month, day) +
               ": the system date is kept within the years " + std::to_string(kFirstSystemYear) +
               " to " + std::to_string(kLastSystemYear);
    }
    if (error == 0 &&
        (month < 1 || month > 12 || day < 1 || day > host::daysInMonth(year, month))) {
        return "the system date cannot be set to " + dateText(year, month, day) +
               ": there is no such day";
    }
    // By now the year is in range and the day exists, which leaves only the conversion to the
    // host's time.
    if (error == 0) {
        return "the system date cannot be set to " + dateText(year, month, day) +
               ": the host's time cannot express it";
    }
    // A nonzero error skips the tests above, even for an impossible date, because the kernel's own
    // reason is known.
    return "the kernel does not accept " + dateText(year, month, day) +
           " for the system date: " + std::strerror(error);
}

// The cause is worded from the error number alone; the record is not read again to find the value
// at fault.
std::string runErrorCause(ErrorNumber number, const std::string& record) {
    switch (number) {
        case kErrorInputPastEnd:
            return "the record " + record +
                   " holds fewer than six values (year, month, day, hour, minute, second)";
        case kErrorTypeMismatch:
            return "a value in the record " + record +
                   " ends in a type character (such as % or &) that its number does not allow";
        case kErrorOverflow:
            return "a value in the record " + record +
                   ", or the year worked out from it, lies outside -32768 to 32767";
        case kErrorOutOfStringSpace:
            return "the record " + record + " holds a value too long to read";
        case kErrorIllegalFunctionCall:
            return "the system date could not be read or set";
        default:
            return "";
    }
}

}  // namespace posix
