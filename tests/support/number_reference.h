#pragma once
// A host model of the conversion of a state-file item to a 16-bit integer, written apart from
// the core's own conversion and resting on the C library for the decimal value: the number is
// cut out of the item, cleaned of its blanks, and handed to strtod, and the double is rounded
// with nearbyint. Tests and the fuzz target compare the core with it.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace number_reference {

// 0 with the value, or the error number (6 "Overflow", 13 "Type mismatch").
struct Outcome {
    int error = 0;
    int value = 0;
};

inline bool operator==(const Outcome& a, const Outcome& b) {
    return a.error == b.error && a.value == b.value;
}

inline std::string describe(const Outcome& outcome) {
    return outcome.error != 0 ? "error " + std::to_string(outcome.error)
                              : "value " + std::to_string(outcome.value);
}

namespace detail {

// The magnitudes are compared with limits up to 2^63 only, so every larger one may stand as the
// largest 64-bit value: plain 64-bit arithmetic, which every target has.
using Magnitude = std::uint64_t;

constexpr Magnitude kSaturated = UINT64_MAX;

// The integer of a run of decimal digits, held at kSaturated once it would grow past it.
inline Magnitude saturatingValue(const std::string& digits) {
    Magnitude value = 0;
    for (char digit : digits) {
        const auto next = static_cast<Magnitude>(digit - '0');
        if (value > (kSaturated - next) / 10) {
            return kSaturated;
        }
        value = value * 10 + next;
    }
    return value;
}

// The negative side reaches one further: with 16 bits, 32768 fits only when negative.
inline bool fitsSigned(Magnitude magnitude, bool negative, int bits) {
    const Magnitude limit = static_cast<Magnitude>(1) << (bits - 1);
    return negative ? magnitude <= limit : magnitude < limit;
}

inline bool fitsInt16(long long value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}

inline int digitIn(char character, int base) {
    // 99 is above both bases in use, so a character that is no digit fails the last test, as "8"
    // does in base 8.
    int value = 99;
    if (character >= '0' && character <= '9')
        value = character - '0';
    if (character >= 'a' && character <= 'f')
        value = character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        value = character - 'A' + 10;
    return value < base ? value : -1;
}

inline Outcome radixOutcome(const std::string& text, std::size_t at) {
    std::size_t i = at + 1;
    int base = 8;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
        ++i;
    }
    std::string digits;
    for (; i < text.size() && digitIn(text[i], base) >= 0; ++i) {
        // Leading zeros are dropped, so "&H000" and a bare "&H" both leave the string empty and
        // give 0.
        if (!(digits.empty() && text[i] == '0'))
            digits += text[i];
    }
    unsigned long long bits = 0;
    if (!digits.empty()) {
        // strtoull sets errno only on failure, so an earlier ERANGE has to be cleared first.
        errno = 0;
        bits = std::strtoull(digits.c_str(), nullptr, base);
        if (errno == ERANGE || bits > 0xFFFFFFFFull)
            return {6, 0};
    }
    // The size of the pattern decides which bit is the sign: &HFFFF is taken as 16 bits and gives
    // -1, &H10000 as 32 bits and gives 65536, and &HFFFFFFFF gives -1 again, which passes the
    // range tests.
    const long long value = bits <= 0xFFFF ? static_cast<int16_t>(bits)
                                           : static_cast<int32_t>(static_cast<uint32_t>(bits));
    if (i < text.size() && text[i] == '%' && !fitsInt16(value))
        return {13, 0};
    if (!fitsInt16(value))
        return {6, 0};
    return {0, static_cast<int>(value)};
}

}  // namespace detail

inline Outcome convert(const std::string& text) {
    using namespace detail;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    // A carriage return is not skipped here, though it is inside a number: text that begins with
    // one gives 0.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i < text.size() && text[i] == '&')
        return radixOutcome(text, i);
    // Text that is empty or cannot begin a number is the value 0, not an error.
    if (i == text.size() || std::string("+-.0123456789EeDd").find(text[i]) == std::string::npos) {
        return {0, 0};
    }

    // The number's characters with the blanks left out and "D" written as "E".
    std::string cleaned;
    std::string integerDigits;
    std::string fractionDigits;
    bool point = false;
    bool exponent = false;
    bool negative = false;
    // Skips blanks inside the number as well, so "1 2" reads as 12. It leaves i on the character
    // it returns, which lets the callers use text[i] afterwards; -1 marks the end.
    const auto next = [&]() -> int {
        while (i < text.size() && blank(text[i]))
            ++i;
        return i < text.size() ? static_cast<unsigned char>(text[i]) : -1;
    };
    if (next() == '+' || next() == '-') {
        negative = text[i] == '-';
        cleaned += text[i++];
    }
    while (isDigit(next())) {
        integerDigits += text[i];
        cleaned += text[i++];
    }
    if (next() == '.') {
        point = true;
        cleaned += text[i++];
        while (isDigit(next())) {
            fractionDigits += text[i];
            cleaned += text[i++];
        }
    }
    const int letter = next();
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        exponent = true;
        // strtod does not know "D" as an exponent letter. An exponent without digits, as in "1E",
        // is left unread by strtod, which gives 1.
        cleaned += 'E';
        ++i;
        if (next() == '+' || next() == '-')
            cleaned += text[i++];
        while (isDigit(next()))
            cleaned += text[i++];
    }
    const int suffix = next();

    const Magnitude integerValue = saturatingValue(integerDigits);
    const bool plain = !point && !exponent;
    if (suffix == '%' && !(plain && fitsSigned(integerValue, negative, 16)))
        return {13, 0};
    if (suffix == '&' && !(plain && fitsSigned(integerValue, negative, 32)))
        return {13, 0};
    if (suffix == '@') {
        if (exponent || fractionDigits.size() > 4)
            return {13, 0};
        // The amount is counted in ten-thousandths: "1.5@" becomes "1" + "5" + "000", or 15000
        // units, which must fit 64 bits. The size test above keeps the count of added zeros from
        // going below 0.
        const std::string units =
            integerDigits + fractionDigits + std::string(4 - fractionDigits.size(), '0');
        if (!fitsSigned(saturatingValue(units), negative, 64))
            return {13, 0};
    }

    if (plain && fitsSigned(integerValue, negative, 16)) {
        const long long magnitude = static_cast<long long>(integerValue);
        return {0, static_cast<int>(negative ? -magnitude : magnitude)};
    }
    errno = 0;
    const double value = std::strtod(cleaned.c_str(), nullptr);
    if (value == HUGE_VAL || value == -HUGE_VAL)
        return {6, 0};
    // nearbyint follows the current rounding mode. To nearest sends ties to the even neighbour:
    // 2.5 gives 2 and 3.5 gives 4, while 32767.5 becomes 32768 and overflows but -32768.5 becomes
    // -32768 and fits.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    if (rounded < INT16_MIN || rounded > INT16_MAX)
        return {6, 0};
    return {0, static_cast<int>(rounded)};
}

}  // namespace number_reference
