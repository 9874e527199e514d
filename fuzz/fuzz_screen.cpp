// Fuzz target: the callers' screen with any bytes.
//
// Input: the string's bytes (they end at the first zero byte, as a decoded
// string does). The whole input is played onto a cleared screen, then once
// more from where the first play left the cursor.
//
// Checks: the cursor, the saved place and the lowest row stay on the 80 x 25
// screen; every finding lies inside the string; screen_width gives the
// width the play counted; and for strings without ESC and '%' the width is
// that of a count written here from the rules alone (text and tabs forward,
// CR and FF to column 1, BS back but never before it, LF and BEL nothing).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "screen.h"

namespace {

Screen g_screen;

bool model_width(const std::string& text, uint32_t& width) {
  int64_t column = 0;
  int64_t highest = 0;
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == 0x1B || c == '%') return false;
    if (c == '\r' || c == '\f') {
      column = 0;
    } else if (c == '\t') {
      column = (column / 8 + 1) * 8;
    } else if (c == '\b') {
      column = std::max<int64_t>(column - 1, 0);
    } else if (c != '\n' && c != '\a') {
      highest = std::max(highest, ++column);
    }
  }
  width = static_cast<uint32_t>(highest);
  return true;
}

void check_bounds(const Screen& s, size_t length) {
  fuzz_require(s.row < kScreenRows && s.column < kScreenColumns, "the cursor stays on the screen");
  fuzz_require(s.saved_row < kScreenRows && s.saved_column < kScreenColumns, "the saved place stays on it");
  fuzz_require(s.bottom < kScreenRows && s.row <= s.bottom, "the lowest row is on it, not above the cursor");
  for (uint16_t i = 0; i < std::min<uint16_t>(s.unknown, kScreenFindings); ++i) {
    const ScreenFinding& f = s.findings[i];
    fuzz_require(f.length > 0 && size_t{f.at} + f.length <= length, "a finding lies inside the string");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text = input.substr(0, std::strlen(input.c_str()));
  screen_clear(g_screen);
  screen_play(g_screen, text.c_str());
  check_bounds(g_screen, text.size());
  const uint32_t width = g_screen.width;
  fuzz_require(screen_width(text.c_str()) == width, "screen_width counts what the play counted");
  uint32_t expected = 0;
  if (model_width(text, expected)) fuzz_require(width == expected, "the width follows the count's rules");
  screen_play(g_screen, text.c_str());
  check_bounds(g_screen, text.size());
  fuzz_require(g_screen.width >= width, "the width only grows");
  return 0;
}
