#pragma once
// Paths and values as the host's messages on standard error show them: a terminal must not
// act on what is only a name, so control bytes are written as escapes.
#include <string>

namespace posix {

// The text with every control character and every byte of an invalid UTF-8 sequence written
// as a backslash escape (\e, \t, \n, \r, else \xHH); printable ASCII and valid UTF-8
// characters stay as they are. The whole line of a message goes through this, so a backslash
// that a message writes on purpose (the quoted bytes of a record) is left alone.
std::string escapedForMessage(const std::string& text);

}  // namespace posix
