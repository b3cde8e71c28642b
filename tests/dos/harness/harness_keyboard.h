#pragma once
#include "tests/dos/harness/harness_data.h"

// Puts a key into the BIOS keyboard buffer, as if it had been typed.
void storeKey(const ScriptedKey& key);
