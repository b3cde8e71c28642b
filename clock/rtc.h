#pragma once
#include <stdint.h>

#include "platform/bios.h"

struct ClockReading {
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t century;
    int16_t yearOfCentury;
    int16_t year;  // century * 100 + yearOfCentury
    int16_t month;
    int16_t day;
};

int16_t bcdToBinary(int16_t x);
// Raises error 6 for n outside -20480 to 20479.
int16_t binaryToBcd(int16_t n);

// The one register record of the run, carried from call to call; all zeros at start.
void resetRtcRegisters();

void readRtcTime(ClockReading& reading);
void readRtcDate(ClockReading& reading);
// Raises error 6, before any interrupt, when the year or the month cannot be packed.
void writeRtcDate(int16_t year, int16_t month, int16_t day);
