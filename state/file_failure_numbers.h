#pragma once
#include "console/error_numbers.h"
#include "platform/files.h"

// The run-time error that each failure of a file operation raises. A hardware fault always
// raises the number of its critical condition.

bool isCriticalFailure(FileFailure failure);
// The error that a critical device condition raises.
ErrorNumber criticalErrorNumber(FileFailure failure);
// The critical condition's number for a hardware fault, else `otherwise`.
ErrorNumber failureNumberOr(FileFailure failure, ErrorNumber otherwise);

// An open of an existing file (for reading, or the first open for writing) that failed with
// anything but "file not found" on the way to a creation.
ErrorNumber openFailureNumber(FileFailure failure);
// The creation of a file that did not exist.
ErrorNumber createFailureNumber(FileFailure failure);
// The open that follows a successful creation.
ErrorNumber reopenFailureNumber(FileFailure failure);
// A read, write or close of the open file that the platform refused.
ErrorNumber refusedOperationNumber(FileFailure failure);
