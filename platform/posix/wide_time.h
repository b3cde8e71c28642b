#pragma once
// The Linux command keeps dates up to 2099 and files of any size: its time_t and off_t are 64
// bits wide on every target. A 32-bit glibc target has them only when built with
// -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64, which the build sets; without them a date after
// January 2038 would overflow and the command could not set the system clock past it.
#include <sys/types.h>

#include <ctime>

static_assert(sizeof(time_t) == 8, "build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");
