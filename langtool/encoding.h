// Signs that a language source was saved in another encoding than the
// board's code page: a UTF-8 byte-order mark, and bytes above 127 that all
// form UTF-8 sequences (an editor's UTF-8 where the board shows each byte
// as one code-page character).
#pragma once

#include <cstdint>

inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Whether the text begins with a UTF-8 byte-order mark.
bool encoding_has_bom(const char* text);

struct Utf8Scan {
  uint32_t utf8_lines = 0;  // lines with a UTF-8 sequence of two bytes or more
  uint32_t first_line = 0;  // the first of them
  bool other_high = false;  // a byte above 127 that is part of no UTF-8 sequence
};
// Takes the bytes of one line (or one string) into the scan; the
// byte-order mark of line 1 is not counted.
void encoding_scan(Utf8Scan& scan, const char* text, uint32_t line);
// True when the scan saw UTF-8 sequences and no other bytes above 127.
bool encoding_looks_utf8(const Utf8Scan& scan);
