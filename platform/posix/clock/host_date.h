#pragma once
// The host's calendar as the program's system date sees it: the years 1980 to 2099 and only
// dates that exist.
#include <ctime>

#include "platform/posix/wide_time.h"
#include "platform/system_date.h"

namespace posix {

constexpr int kFirstSystemYear = 1980;
constexpr int kLastSystemYear = 2099;

// 0 for Sunday.
int dayOfWeek(int year, int month, int day);
int dayOfYear(int year, int month, int day);

// Whether the system date may be set to this date.
bool isSystemDate(int year, int month, int day);

// A host date before 1980 (a board that started at 1970) reads as 01-01-1980, one after 2099
// as 12-31-2099, as the system keeps only those years.
SystemDate systemDateOfHostDate(int year, int month, int day);

// The moment `now` moved to another date at the same local time of day. False when the host
// cannot represent it.
bool sameTimeOnDate(time_t now, int year, int month, int day, time_t& moved);

}  // namespace posix
