/*
 * Builds failure values from an error number or from ready words, and joins their non-empty parts
 * into one line.
 */
#include "platform/posix/host_failure.h"

#include <cstring>
#include <initializer_list>

namespace posix {

HostFailure failureFromErrno(std::string step, std::string path, int error) {
    return HostFailure{std::move(path), std::move(step), error, std::strerror(error)};
}

HostFailure failureInWords(std::string account) {
    return HostFailure{"", "", 0, std::move(account)};
}

std::string accountOf(const HostFailure& failure) {
    std::string text;
    // With path and step empty, as failureInWords leaves them, the cause stands alone, with no
    // separator before it.
    for (const std::string* part : {&failure.path, &failure.step, &failure.cause}) {
        if (part->empty()) {
            continue;
        }
        if (!text.empty()) {
            text += ": ";
        }
        text += *part;
    }
    return text;
}

}  // namespace posix
