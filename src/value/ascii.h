#pragma once

// Character classes and case folding of the value texts: the C library's, ASCII range only, so
// that no locale setting changes how a text reads.

inline bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
