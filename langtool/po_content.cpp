// How this works: the spelling is a walk over UTF-8 text that maps one byte
// to one three-byte picture and back; it never splits a multi-byte
// character, as every byte it looks at is below 0x80.
#include "po_content.h"

#include <array>
#include <cstring>

#include "file_table.h"
#include "format.h"
#include "text.h"

namespace {

struct Picture {
  char byte;
  char last;  // the third byte of its UTF-8 form E2 90 xx
};
// LF and CR alone; CR LF is a plain LF and handled apart.
constexpr std::array<Picture, 6> kPictures = {
    {{'\n', '\x8A'}, {'\r', '\x8D'}, {'\a', '\x87'}, {'\b', '\x88'}, {'\v', '\x8B'}, {'\f', '\x8C'}}};

const Picture* picture_of_byte(char c) {
  for (const Picture& p : kPictures) {
    if (p.byte == c) return &p;
  }
  return nullptr;
}

const Picture* picture_at(const char* at) {
  if (at[0] != '\xE2' || at[1] != '\x90') return nullptr;
  for (const Picture& p : kPictures) {
    if (p.last == at[2]) return &p;
  }
  return nullptr;
}

struct Out {
  std::span<char> dst;
  size_t used = 0;
  bool full = false;
};

void put(Out& out, const char* bytes, size_t n) {
  if (out.full || out.used + n + 1 > out.dst.size()) {
    out.full = true;
    return;
  }
  std::memcpy(out.dst.data() + out.used, bytes, n);
  out.used += n;
}

bool finish(Out& out) {
  if (out.dst.empty()) return false;
  out.dst[out.full ? 0 : out.used] = '\0';
  return !out.full;
}

// One board directive that C's printf reads the same way: flags '-' and a
// width (which may start with '0'), 'l', and d u x X o, or c s without 'l'.
bool c_agrees(const char* at, const FormatDirective& d, const char* next) {
  if (d.letter == '%') return next == at + 2;  // "%%" alone; C knows no width for it
  if (d.group) return false;                   // C has no ',' flag
  switch (d.letter) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      return true;
    case 'c':
    case 's':
      return !d.wide;  // %lc and %ls are wide characters to C
    default:
      return false;  // upper case letters, %a (a float to C), unknown letters
  }
}

}  // namespace

bool po_spell(std::span<char> dst, const char* utf8) {
  Out out{dst};
  for (const char* at = utf8; *at != '\0'; ++at) {
    if (at[0] == '\r' && at[1] == '\n') {
      put(out, "\n", 1);
      ++at;
      continue;
    }
    if (const Picture* p = picture_of_byte(*at); p != nullptr) {
      const char picture[3] = {'\xE2', '\x90', p->last};
      put(out, picture, 3);
      continue;
    }
    put(out, at, 1);
  }
  return finish(out);
}

bool po_unspell(std::span<char> dst, const char* utf8) {
  Out out{dst};
  for (const char* at = utf8; *at != '\0'; ++at) {
    if (at[0] == '\r' && at[1] == '\n') {  // written so by hand, or by an older export
      put(out, "\r\n", 2);
      ++at;
      continue;
    }
    if (*at == '\n') {
      put(out, "\r\n", 2);
      continue;
    }
    if (const Picture* p = picture_at(at); p != nullptr) {
      put(out, &p->byte, 1);
      at += 2;
      continue;
    }
    put(out, at, 1);
  }
  return finish(out);
}

PoFormat po_format_of(const char* decoded) {
  PoFormat format = PoFormat::kNone;
  for (const char* at = std::strchr(decoded, '%'); at != nullptr; at = std::strchr(at, '%')) {
    FormatDirective d;
    const char* next = format_read_directive(at + 1, d);
    if (d.letter == '\0' || !c_agrees(at, d, next)) return PoFormat::kMisleading;
    format = PoFormat::kC;
    at = next;
  }
  return format;
}

bool po_octal_controls(const char* from, const char* to) {
  const int16_t in = file_open(from, kRawRequest);
  if (in == kNoSlot) return false;
  const int16_t out = file_create(to, kRawRequest);
  if (out == kNoSlot) {
    (void)file_close(in);
    return false;
  }
  std::array<uint8_t, 4096> chunk{};
  std::array<char, 4 * 4096> spelled{};
  bool ok = true;
  for (uint16_t got; ok && (got = file_read(in, chunk.data(), static_cast<uint16_t>(chunk.size()))) > 0;) {
    uint16_t n = 0;
    for (uint16_t i = 0; i < got; ++i) {
      const uint8_t c = chunk[i];
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
        std::array<char, 8> octal{};
        (void)buf_print(octal, "\\%03o", c);
        std::memcpy(spelled.data() + n, octal.data(), 4);
        n = static_cast<uint16_t>(n + 4);
      } else {
        spelled[n++] = static_cast<char>(c);
      }
    }
    ok = file_write(out, spelled.data(), n) == n;
  }
  (void)file_close(in);                      // read only: nothing can be lost
  const bool closed = file_close(out) == 0;  // a raw slot: 0 when the platform closed it
  return ok && closed;
}
