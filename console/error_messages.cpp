/*
 * Looks up the message of an error number in a table that the shared error list expands into at
 * compile time.
 */
#include "console/error_numbers.h"

namespace {

struct ErrorMessageRow {
    ErrorNumber number;
    const char* message;
};

#define YEARKEEP_MESSAGE_ROW(name, number, message) {number, message},
constexpr ErrorMessageRow kMessageRows[] = {YEARKEEP_ERROR_LIST(YEARKEEP_MESSAGE_ROW)};
#undef YEARKEEP_MESSAGE_ROW

constexpr int kRowCount = static_cast<int>(sizeof kMessageRows / sizeof kMessageRows[0]);
// errorMessage falls back on the last row by position, so a row added after 255 must stop the
// build.
static_assert(kMessageRows[kRowCount - 1].number == kErrorUnprintable,
              "the row of numbers without a message of their own comes last");

}  // namespace

const char* errorMessage(ErrorNumber number) {
    for (const ErrorMessageRow& row : kMessageRows) {
        if (row.number == number) {
            return row.message;
        }
    }
    return kMessageRows[kRowCount - 1].message;
}
