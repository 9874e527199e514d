// The UTF-8 decoder that both conversions (iconv's and the tables') and the
// diagnostics share: the old six-byte forms as glibc reads them, and within
// them today's UTF-8.
#include <cstdint>

#include "charset.h"
#include "charset_table.h"

Utf8Character utf8_wide_sequence(const uint8_t* at, size_t left) {
  if (left == 0) return {};
  const uint8_t lead = at[0];
  const uint8_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF7 ? 4
                         : lead >= 0xF8 && lead <= 0xFB ? 5
                         : lead >= 0xFC && lead <= 0xFD ? 6
                                                        : 0;
  if (length == 0 || length > left) return {};
  uint32_t value = lead & (0x7Fu >> length);
  for (uint8_t i = 1; i < length; ++i) {
    if ((at[i] & 0xC0) != 0x80) return {};
    value = value << 6 | (at[i] & 0x3Fu);
  }
  constexpr uint32_t kLeast[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};  // the shortest form only
  if (value < kLeast[length] || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {length, value};
}

Utf8Character utf8_character(const uint8_t* at, size_t left) {
  const Utf8Character c = utf8_wide_sequence(at, left);
  return c.value <= 0x10FFFF ? c : Utf8Character{};  // four bytes at most, then
}
