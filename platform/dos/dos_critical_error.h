#pragma once
// What the program's interrupt 24h handler recorded about the last hardware fault.
#include <stdint.h>

#include "platform/files.h"

// Forgets any earlier fault; called before each file service.
void clearCriticalError();
// The fault met since the last clear, or FileFailure::none.
FileFailure takeCriticalError();
