#include "console/error_numbers.h"

namespace {

// The table is made from the error list when the program is compiled. Each row is the error's
// number as one byte, its message and a NUL: a table of pointers would cost the DOS program four
// bytes a row more.
struct ListedRow {
    const char* message;
    ErrorNumber number;
};

#define YEARKEEP_LISTED_ROW(name, number, message) {message, number},
constexpr ListedRow kListedRows[] = {YEARKEEP_ERROR_LIST(YEARKEEP_LISTED_ROW)};
#undef YEARKEEP_LISTED_ROW

constexpr int kRowCount = static_cast<int>(sizeof kListedRows / sizeof kListedRows[0]);

constexpr int tableSize() {
    int size = 0;
    for (const ListedRow& row : kListedRows) {
        const char* message = row.message;
        size += 2;  // the number and the NUL
        while (*message++ != '\0') {
            ++size;
        }
    }
    return size;
}

struct MessageTable {
    char bytes[tableSize()];
};

constexpr MessageTable makeTable() {
    MessageTable table{};
    int at = 0;
    for (const ListedRow& row : kListedRows) {
        table.bytes[at++] = static_cast<char>(row.number);
        const char* message = row.message;
        do {
            table.bytes[at++] = *message;
        } while (*message++ != '\0');
    }
    return table;
}

// The search below stops at row 255, so it must come last; every other number fits in a byte.
constexpr bool rowsFitTheTable() {
    for (int i = 0; i + 1 < kRowCount; ++i) {
        if (kListedRows[i].number <= 0 || kListedRows[i].number >= kListedRows[i + 1].number) {
            return false;
        }
    }
    return kListedRows[kRowCount - 1].number == kErrorUnprintable;
}
static_assert(rowsFitTheTable(), "error numbers ascend from 1 and end with 255");

constexpr MessageTable kMessageTable = makeTable();

constexpr uint8_t kLastRow = kErrorUnprintable;

uint8_t rowNumber(const char* row) {
    return static_cast<uint8_t>(*row);
}

}  // namespace

const char* errorMessage(ErrorNumber number) {
    const char* row = kMessageTable.bytes;
    while (rowNumber(row) != number && rowNumber(row) != kLastRow) {
        while (*row != '\0') {
            ++row;
        }
        ++row;
    }
    return row + 1;
}
