#pragma once
#include <stdint.h>

// A read-only run of 8-bit characters, not closed by NUL. Texts of the system hold at most
// kMaxTextLength characters.
struct TextView {
    const char* data;
    int16_t length;
};

constexpr int16_t kMaxTextLength = 32767;

// A view of a string literal, its closing NUL left out.
template <int N>
constexpr TextView literalText(const char (&text)[N]) {
    return TextView{text, static_cast<int16_t>(N - 1)};
}
