#pragma once
// The text screen on the terminal, as far as other parts of the host need it.
#include "platform/text_view.h"

namespace posix {

// Text written through the operating system rather than into the screen cells (the error report,
// the key prompt): it goes out unchanged at the platform's cursor, wraps at the right edge and
// scrolls the whole screen at the bottom, and the cursor follows it.
void writeThroughSystem(TextView text);

}  // namespace posix
