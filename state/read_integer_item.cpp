#include "state/read_integer_item.h"

#include "console/frame.h"
#include "state/text_to_integer.h"

namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kComma = ',';
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kNul = 0x00;

enum class ItemEnd : uint8_t { blank, comma, lineEnd, endOfData };

// One item's text; the file is read one item at a time, so one buffer serves every item.
struct ItemText {
    char data[kMaxItemLength];
    int16_t length;
};

ItemText itemText;

void addToItem(uint8_t byte) {
    if (itemText.length == kMaxItemLength) {
        raiseError(kErrorOutOfStringSpace);
    }
    itemText.data[itemText.length++] = static_cast<char>(byte);
}

// After a CR, an LF directly behind it belongs to the same line end.
void consumeLineFeedAfterReturn(BufferedFile& file) {
    uint8_t next = 0;
    if (readBufferedByte(file, next) && next != kLineFeed) {
        pushBackBufferedByte(file);
    }
}

// Collects the item's text from its first byte to the byte that ends it.
ItemEnd collectItem(BufferedFile& file, uint8_t byte) {
    bool afterLineFeed = false;
    for (;;) {
        if (byte == kCarriageReturn && !afterLineFeed) {
            consumeLineFeedAfterReturn(file);
            return ItemEnd::lineEnd;
        }
        if (byte == kBlank) {
            return ItemEnd::blank;
        }
        if (byte == kComma) {
            return ItemEnd::comma;
        }
        // An LF stays in the text, where the number conversion ignores it, and a CR straight
        // behind such an LF is dropped: values on lines of their own run together.
        const bool droppedReturn = byte == kCarriageReturn;
        if (!droppedReturn && byte != kNul) {
            addToItem(byte);
        }
        afterLineFeed = byte == kLineFeed;
        if (!readBufferedByte(file, byte)) {
            return ItemEnd::endOfData;
        }
    }
}

// After an item that ended at a blank: the blanks up to the separator, and the separator.
void consumeSeparator(BufferedFile& file) {
    uint8_t byte = 0;
    do {
        if (!readBufferedByte(file, byte)) {
            return;
        }
    } while (byte == kBlank);
    if (byte == kComma) {
        return;
    }
    if (byte == kCarriageReturn) {
        consumeLineFeedAfterReturn(file);
        return;
    }
    pushBackBufferedByte(file);
}

}  // namespace

// Kept out of line: the one caller's loop is smaller than the function inlined into it.
[[gnu::noinline]] int16_t readIntegerItem(BufferedFile& file) {
    uint8_t byte = 0;
    do {
        if (!readBufferedByte(file, byte)) {
            raiseError(kErrorInputPastEnd);
        }
    } while (byte == kBlank);

    itemText.length = 0;
    if (collectItem(file, byte) == ItemEnd::blank) {
        consumeSeparator(file);
    }
    return textToInteger(TextView{itemText.data, itemText.length});
}
