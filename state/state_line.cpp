#include "state/state_line.h"

#include "console/integer_text.h"
#include "state/read_integer_item.h"

namespace {

constexpr int16_t kValueCount = 6;

}  // namespace

void putStateLine(BufferedFile& file, const StateRecord& record) {
    // A loop over the values rather than a call per value: the smaller code for the DOS program.
    const int16_t values[kValueCount] = {record.year, record.month,  record.day,
                                         record.hour, record.minute, record.second};
    for (int16_t i = 0; i < kValueCount; ++i) {
        putBufferedText(file, integerToText(values[i]).view());
        putBufferedText(file, i < kValueCount - 1 ? literalText(" ,") : literalText(" \r\n"));
    }
}

StateRecord readStateItems(BufferedFile& file) {
    // A loop over the values rather than a call per value: the smaller code for the DOS program.
    int16_t values[kValueCount];
    for (int16_t& value : values) {
        value = readIntegerItem(file);
    }
    return StateRecord{values[0], values[1], values[2], values[3], values[4], values[5]};
}
