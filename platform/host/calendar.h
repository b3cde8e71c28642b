#pragma once
// The Gregorian calendar as the host backends count it.

namespace host {

bool isLeapYear(int year);
// 28 to 31; 0 for a month out of 1 to 12.
int daysInMonth(int year, int month);

}  // namespace host
