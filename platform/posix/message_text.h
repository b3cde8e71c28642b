#pragma once
// Paths and values as the host's messages show them: a terminal must not act on what is only a
// name, and the journal and the boot console take plain ASCII, so every other byte is written
// as an escape.
#include <string>

namespace posix {

// The text with every byte that is not printable ASCII written as a backslash escape (\e, \t,
// \n, \r, else \xHH): control characters, and the bytes of UTF-8 and of every other encoding.
// The whole line of a message goes through this, so a backslash that a message writes on
// purpose (the quoted bytes of a record) is left alone.
std::string escapedForMessage(const std::string& text);

}  // namespace posix
