/*
 * Splits number text into sign, digit counts, positions and exponent in one forward pass, without
 * computing the value. One Cursor moves through sign, mantissa and exponent in that order, each
 * step leaving it on the first character it did not take. Nothing is rejected here: missing digits
 * or a missing exponent simply count as zero.
 */
#include "state/number_scan.h"

namespace {

bool isExponentLetter(char character) {
    return character == 'E' || character == 'e' || character == 'D' || character == 'd';
}

bool isSign(char character) {
    return character == '+' || character == '-';
}

// Reads one character at a time; blanks inside the number are passed over everywhere.
struct Cursor {
    TextView text;
    int32_t position;

    void skipBlanks() {
        while (position < text.length && isBlankInNumber(text.data[position])) {
            ++position;
        }
    }
    // The next character that is not a blank, or NUL at the end of the text.
    char peek() {
        // Skipping moves the cursor itself, so after a peek the callers can index the text at
        // position; the NUL matches no character class and ends their loops.
        skipBlanks();
        return position < text.length ? text.data[position] : '\0';
    }
};

void scanMantissa(Cursor& cursor, DecimalNumber& number) {
    number.mantissaBegin = cursor.position;
    number.mantissaEnd = cursor.position;
    bool significantSeen = false;
    for (char next = cursor.peek(); isDecimalDigit(next) || (next == '.' && !number.hasPoint);
         next = cursor.peek()) {
        if (next == '.') {
            number.hasPoint = true;
        } else {
            ++(number.hasPoint ? number.fractionDigits : number.integerDigits);
            // For 00.050 this gives 2 integer digits, 3 fraction digits and 3 leading zeros, which
            // leaves 2 significant digits.
            if (!significantSeen && next == '0') {
                ++number.leadingZeros;
            } else if (!significantSeen) {
                significantSeen = true;
                number.firstSignificant = cursor.position;
            }
        }
        ++cursor.position;
        // Updated only behind a taken character, so trailing blanks stay outside the mantissa.
        number.mantissaEnd = cursor.position;
    }
    if (!significantSeen) {
        number.firstSignificant = number.mantissaEnd;
    }
}

void scanExponent(Cursor& cursor, DecimalNumber& number) {
    if (!isExponentLetter(cursor.peek())) {
        return;
    }
    // The letter is consumed even when no digits follow; the exponent is then 0.
    number.hasExponent = true;
    ++cursor.position;
    bool negative = false;
    if (isSign(cursor.peek())) {
        negative = cursor.text.data[cursor.position] == '-';
        ++cursor.position;
    }
    int32_t magnitude = 0;
    while (isDecimalDigit(cursor.peek())) {
        magnitude = magnitude * 10 + (cursor.text.data[cursor.position] - '0');
        // Clamping at every step keeps the next product near 1000000, so a long run of digits
        // cannot overflow.
        if (magnitude > kSaturatedExponent) {
            magnitude = kSaturatedExponent;
        }
        ++cursor.position;
    }
    number.exponent = negative ? -magnitude : magnitude;
}

}  // namespace

bool isBlankInNumber(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

bool isDecimalDigit(char character) {
    return character >= '0' && character <= '9';
}

bool beginsDecimalNumber(char character) {
    return isSign(character) || isDecimalDigit(character) || character == '.' ||
           isExponentLetter(character);
}

DecimalNumber scanDecimalNumber(TextView text, int32_t begin) {
    DecimalNumber number{};
    Cursor cursor{text, begin};
    if (isSign(cursor.peek())) {
        number.negative = text.data[cursor.position] == '-';
        ++cursor.position;
    }
    scanMantissa(cursor, number);
    scanExponent(cursor, number);
    cursor.skipBlanks();
    number.end = cursor.position;
    return number;
}
