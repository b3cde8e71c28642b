#include "state/state_line.h"

#include "console/integer_text.h"
#include "state/read_integer_item.h"

namespace {

void putValue(BufferedFile& file, int16_t value, TextView after) {
    putBufferedText(file, integerToText(value).view());
    putBufferedText(file, after);
}

}  // namespace

void putStateLine(BufferedFile& file, const StateRecord& record) {
    constexpr TextView kBetweenValues = literalText(" ,");
    putValue(file, record.year, kBetweenValues);
    putValue(file, record.month, kBetweenValues);
    putValue(file, record.day, kBetweenValues);
    putValue(file, record.hour, kBetweenValues);
    putValue(file, record.minute, kBetweenValues);
    putValue(file, record.second, literalText(" \r\n"));
}

StateRecord readStateItems(BufferedFile& file) {
    StateRecord record{};
    record.year = readIntegerItem(file);
    record.month = readIntegerItem(file);
    record.day = readIntegerItem(file);
    record.hour = readIntegerItem(file);
    record.minute = readIntegerItem(file);
    record.second = readIntegerItem(file);
    return record;
}
