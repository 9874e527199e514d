// How this works: the spelling is a walk over UTF-8 text that maps one byte
// to one three-byte picture and back; it never splits a multi-byte
// character, as every byte it looks at is below 0x80.
#include "po_content.h"

#include <array>
#include <cstring>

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

size_t po_octal_controls(const uint8_t* bytes, size_t count, std::span<char> dst) {
  static constexpr char kDigits[] = "01234567";
  size_t n = 0;
  for (size_t i = 0; i < count && n + 4 <= dst.size(); ++i) {
    const uint8_t c = bytes[i];
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      dst[n++] = '\\';
      dst[n++] = kDigits[c >> 6];
      dst[n++] = kDigits[(c >> 3) & 7];
      dst[n++] = kDigits[c & 7];
    } else {
      dst[n++] = static_cast<char>(c);
    }
  }
  return n;
}
