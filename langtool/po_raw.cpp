// How this works: one pass over the file's bytes in chunks, with a little
// state for where a byte stands (a comment line, a string, an escape, a
// UTF-8 sequence). The header is looked for in the first chunk only; a
// header that does not stand there whole counts as none, which only leaves
// the library its own, slower checks.
#include "po_raw.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "file_table.h"
#include "po_lib.h"

namespace {

constexpr uint16_t kChunk = 8192;
constexpr uint32_t kFaultsShown = 8;
constexpr char kBadSequence[] = "invalid multibyte sequence";  // the library's own words for it

enum class Escape : uint8_t { kNone, kBackslash, kOctal, kHex };

struct Scan {
  const char* name = "";
  bool utf8 = false;
  uint32_t line = 1;
  bool line_start = true;  // only blanks so far on this line
  bool comment = false;
  bool in_string = false;
  Escape escape = Escape::kNone;
  uint8_t digits = 0;
  uint32_t value = 0;
  uint8_t need = 0;  // continuation bytes the UTF-8 sequence still needs
  uint32_t code = 0;
  uint32_t least = 0;  // the smallest character its length may stand for
  uint32_t faults = 0;
  uint32_t fault_line = 0;
  std::array<uint8_t, kChunk> chunk{};
};
Scan s_scan;

// One fault a line is enough to find it; past the first few, only counted.
void fault(Scan& s, const char* text) {
  if (s.faults != 0 && s.fault_line == s.line) return;
  s.fault_line = s.line;
  if (++s.faults <= kFaultsShown) po_say(s.name, s.line, "error", text);
}

void utf8_byte(Scan& s, uint8_t c) {
  if (s.need > 0 && (c & 0xC0) == 0x80) {
    s.code = s.code << 6 | (c & 0x3Fu);
    const bool surrogate = s.code >= 0xD800 && s.code <= 0xDFFF;
    if (--s.need == 0 && (s.code < s.least || s.code > 0x10FFFF || surrogate)) fault(s, kBadSequence);
    return;
  }
  if (s.need > 0) fault(s, kBadSequence);  // c starts afresh
  s.need = 0;
  if (c < 0x80) return;
  if (c >= 0xC2 && c <= 0xDF) {
    s.need = 1, s.code = c & 0x1Fu, s.least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    s.need = 2, s.code = c & 0x0Fu, s.least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    s.need = 3, s.code = c & 0x07u, s.least = 0x10000;
  } else {
    fault(s, kBadSequence);
  }
}

int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An octal or hex escape has ended (at c, which is not one of its digits).
void end_number(Scan& s) {
  const bool number = s.escape == Escape::kOctal || (s.escape == Escape::kHex && s.digits > 0);
  if (number && s.value == 0) fault(s, "a string holds a NUL byte (\\0), which would end it there");
  s.escape = Escape::kNone;
}

void string_byte(Scan& s, uint8_t c) {
  if (s.escape == Escape::kBackslash) {
    s.escape = c >= '0' && c <= '7' ? Escape::kOctal : c == 'x' ? Escape::kHex : Escape::kNone;
    s.digits = s.escape == Escape::kOctal ? 1 : 0;
    s.value = s.escape == Escape::kOctal ? c - '0' : 0u;
    return;
  }
  if (s.escape == Escape::kOctal && c >= '0' && c <= '7' && s.digits < 3) {
    s.value = s.value * 8 + (c - '0'), ++s.digits;
    return;
  }
  if (s.escape == Escape::kHex && hex_digit(c) >= 0) {
    s.value = (s.value * 16 + static_cast<uint32_t>(hex_digit(c))) & 0xFFFF, ++s.digits;
    return;
  }
  if (s.escape != Escape::kNone) end_number(s);
  if (c == '\\') s.escape = Escape::kBackslash;
  if (c == '"') s.in_string = false;
  if (c == 0) fault(s, "a string holds a NUL byte, which would end it there");
}

void scan_byte(Scan& s, uint8_t c) {
  if (s.utf8) utf8_byte(s, c);
  if (c == '\n') {
    if (s.in_string && s.escape != Escape::kNone) end_number(s);
    ++s.line;
    s.line_start = true;
    s.comment = s.in_string = false;
    s.escape = Escape::kNone;
    return;
  }
  if (s.in_string) return string_byte(s, c);
  if (s.comment || (s.line_start && (c == ' ' || c == '\t'))) return;
  s.comment = s.line_start && c == '#';
  s.line_start = false;
  s.in_string = c == '"';
}

bool starts_with(const uint8_t* at, const uint8_t* end, const char* word) {
  const size_t n = std::strlen(word);
  return static_cast<size_t>(end - at) >= n && std::memcmp(at, word, n) == 0;
}

// Whether a header line names charset=UTF-8.
bool names_utf8(const uint8_t* at, const uint8_t* end) {
  for (; at < end; ++at) {
    if (!starts_with(at, end, "charset=")) continue;
    at += 8;
    std::array<char, 8> name{};
    size_t n = 0;
    for (; at < end && n < name.size() - 1 && *at != '\\' && *at != '"' && *at != ' ' && *at != ';'; ++at)
      name[n++] = static_cast<char>(*at >= 'a' && *at <= 'z' ? *at - 32 : *at);
    return std::strcmp(name.data(), "UTF-8") == 0 || std::strcmp(name.data(), "UTF8") == 0;
  }
  return false;
}

// The first entry, when it is the header (msgid ""), says charset=UTF-8.
// `whole`: the bytes are all the file, so its end ends the header too.
bool header_says_utf8(const uint8_t* at, const uint8_t* end, bool whole) {
  enum class Where : uint8_t { kBefore, kMsgid, kMsgstr } where = Where::kBefore;
  bool utf8 = false;
  while (at < end) {
    const auto* stop = static_cast<const uint8_t*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (stop == nullptr && !whole) return false;  // the header runs past the chunk
    if (stop == nullptr) stop = end;
    while (at < stop && (*at == ' ' || *at == '\t')) ++at;
    const bool blank = at == stop || *at == '\r';
    if (blank && where == Where::kMsgstr) return utf8;
    if (!blank && *at != '#') {
      if (where == Where::kBefore && !starts_with(at, stop, "msgid \"\"")) return false;
      if (where == Where::kMsgid && !starts_with(at, stop, "msgstr ")) return false;
      if (where == Where::kMsgstr && *at != '"') return utf8;
      if (where != Where::kBefore) utf8 = utf8 || names_utf8(at, stop);
      where = where == Where::kBefore ? Where::kMsgid : Where::kMsgstr;
    }
    if (stop == end) break;
    at = stop + 1;
  }
  return whole && where == Where::kMsgstr && utf8;
}

}  // namespace

PoRawResult po_raw_check(const char* name, PoRaw& raw) {
  raw = PoRaw{};
  const int16_t slot = file_open(name, kRawRequest);
  if (slot == kNoSlot) return PoRawResult::kCannotOpen;
  Scan& s = s_scan;
  s = Scan{.name = name};
  bool first = true;
  for (uint16_t got; (got = file_read(slot, s.chunk.data(), kChunk)) > 0; first = false) {
    if (first && starts_with(s.chunk.data(), s.chunk.data() + got, "\xEF\xBB\xBF")) {
      po_say(name, 1, "error",
             "the file begins with a UTF-8 byte-order mark (EF BB BF), which PO files do not carry; remove "
             "those three bytes");
      (void)file_close(slot);  // read only: nothing can be lost
      return PoRawResult::kFaulty;
    }
    if (first) raw.utf8 = s.utf8 = header_says_utf8(s.chunk.data(), s.chunk.data() + got, got < kChunk);
    for (uint16_t i = 0; i < got; ++i) scan_byte(s, s.chunk[i]);
  }
  const bool failed = file_failed(slot);
  (void)file_close(slot);  // read only: nothing can be lost
  if (failed) {
    po_read_failed(name);
    return PoRawResult::kFaulty;
  }
  if (s.need > 0) fault(s, "incomplete multibyte sequence at end of file");
  if (s.faults > kFaultsShown)
    po_sayf(name, 0, "note", "%lu more lines at fault are not shown", s.faults - kFaultsShown);
  return s.faults == 0 ? PoRawResult::kOk : PoRawResult::kFaulty;
}
