#pragma once
#include <stdint.h>

#include "platform/text_view.h"

struct StateRecord {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
};

constexpr TextView StatePath = literalText("C:\\YEARKEEP.DAT");
// The file's name in the root of drive C:, the end of StatePath after "C:\\" (and, like it,
// ended by a NUL): a backend that keeps drive C: in a host folder keeps the file under it.
constexpr TextView kStateFileName{StatePath.data + 3, static_cast<int16_t>(StatePath.length - 3)};

// Makes the record the file's only line, creating the file when needed. Failures raise.
void saveState(const StateRecord& record);

// The load, in the two steps the repair path guards differently. The open raises on any
// failure; under the repair path's trap every such failure means the state is missing.
void openStateForReading();
// After a successful open: false when the file is empty; otherwise reads the six values and
// gives true. Either way the file stays open: the caller closes it with closeAllFiles.
bool loadOpenedState(StateRecord& record);
