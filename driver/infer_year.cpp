#include "driver/infer_year.h"

#include "console/checked_int16.h"

// The PC is assumed to start at least a few times a year, so the recorded date is less than a
// year old and the year now is the recorded one or a neighbour of it. Months outside 1 to 12,
// from a damaged clock or a hand-edited file, go through the same tests unchanged.
int16_t inferYear(int16_t storedYear, int16_t storedMonth, int16_t rtcMonth) {
    // The clock shows the recorded month or one up to three months before it, within one
    // calendar year: the recorded year stands.
    if (rtcMonth == storedMonth || add16(rtcMonth, 1) == storedMonth ||
        add16(rtcMonth, 2) == storedMonth || add16(rtcMonth, 3) == storedMonth) {
        return storedYear;
    }
    // The same short step back, counted across the turn of the year: these cases also have
    // rtcMonth > storedMonth, so they are decided before the test that keeps the year.
    const bool backAcrossTurn = (storedMonth == 1 && rtcMonth >= 10 && rtcMonth <= 12) ||
                                (storedMonth == 2 && rtcMonth >= 11 && rtcMonth <= 12) ||
                                (storedMonth == 3 && rtcMonth == 12);
    if (backAcrossTurn) {
        return subtract16(storedYear, 1);
    }
    if (rtcMonth > storedMonth) {
        return storedYear;
    }
    // More than three months before the recorded month: the year has turned since.
    return add16(storedYear, 1);
}
