#pragma once

namespace kavri {

// ASCII letters and their case, whatever the locale (the C library's tests depend on it). Any int
// may be passed; EOF and bytes from 128 up are no letters.
constexpr bool isAsciiLower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiUpper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLetter(int c) { return isAsciiLower(c) || isAsciiUpper(c); }
// A..Z to a..z; every other value unchanged.
constexpr int toAsciiLower(int c) { return isAsciiUpper(c) ? c + 32 : c; }

}  // namespace kavri
