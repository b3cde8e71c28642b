#pragma once
#include <stdint.h>

#include "tests/dos/harness/harness_frame.h"

// The file services that the DOS filter watches when faults are configured.
void markFaultedFunctions();
// Meets a call of the state file with the configured faults as DOS would: an error return, a
// shortened write, or a critical device error. Other calls pass on.
uint16_t dispatchFileService(HookFrame& frame);

// Defined in harness_hooks.S: what emulateCriticalError raises, and the handler's answer.
extern "C" uint16_t criticalDeviceCode;
extern "C" uint8_t criticalOperation;
extern "C" uint8_t criticalAnswer;

constexpr uint16_t kRaiseCriticalError = 2;
