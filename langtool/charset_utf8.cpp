// The UTF-8 decoder that both conversions (iconv's and the tables') and the
// diagnostics share.
#include <cstdint>

#include "charset.h"

Utf8Character utf8_character(const uint8_t* at, size_t left) {
  if (left == 0) return {};
  const uint8_t lead = at[0];
  const uint8_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
  if (length == 0 || length > left) return {};
  uint32_t value = lead & (0x7Fu >> length);
  for (uint8_t i = 1; i < length; ++i) {
    if ((at[i] & 0xC0) != 0x80) return {};
    value = value << 6 | (at[i] & 0x3Fu);
  }
  constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};  // the shortest form only
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {length, value};
}
