#include "encoding.h"

#include <cstring>

namespace {

bool continuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `at` (2 to 4), or 0.
int sequence_length(const uint8_t* at) {
  const uint8_t c = at[0];
  int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  if ((c == 0xE0 && at[1] < 0xA0) || (c == 0xED && at[1] > 0x9F) || (c == 0xF0 && at[1] < 0x90) ||
      (c == 0xF4 && at[1] > 0x8F))
    return 0;  // an overlong form, a surrogate, or past U+10FFFF
  for (int i = 1; i < n; ++i) {
    if (!continuation(at[i])) return 0;  // also stops at the terminator
  }
  return n;
}

}  // namespace

bool encoding_has_bom(const char* text) { return std::strncmp(text, kUtf8Bom, 3) == 0; }

void encoding_scan(Utf8Scan& scan, const char* text, uint32_t line) {
  if (line == 1 && encoding_has_bom(text)) text += 3;  // a mark of its own, named apart
  bool any = false;
  for (auto at = reinterpret_cast<const uint8_t*>(text); *at != '\0';) {
    if (*at < 0x80) {
      ++at;
      continue;
    }
    const int n = sequence_length(at);
    if (n == 0) {
      scan.other_high = true;
      ++at;
      continue;
    }
    any = true;
    at += n;
  }
  if (!any) return;
  if (scan.utf8_lines++ == 0) scan.first_line = line;
}

bool encoding_looks_utf8(const Utf8Scan& scan) { return scan.utf8_lines > 0 && !scan.other_high; }
