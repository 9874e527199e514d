// How this works: a byte goes to UTF-8 through its page's table of 256
// characters; a character comes back through the page's extras first, then
// as the first byte whose table entry it is. The faults, their offsets and
// the EOT stand-in are those of the iconv conversions in charset.cpp, which
// the tests compare page by page on Linux.
#include "charset_table.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr char kEotPicture[] = "\xE2\x90\x84";  // U+2404 for the byte 0x04, as in charset.cpp
constexpr uint32_t kEotCharacter = 0x2404;

// iconv compares a name with its punctuation dropped (all but _-.,:) and in
// upper case: "cp 437" is CP437 to it.
bool normal_name(std::span<char> dst, const char* name) {
  size_t n = 0;
  for (; *name != '\0'; ++name) {
    const char c = *name;
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      std::strchr("_-.,:", c) != nullptr;
    if (!keep) continue;
    if (n + 1 >= dst.size()) return false;  // longer than any name iconv has
    dst[n++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  dst[n] = '\0';
  return true;
}

size_t store_utf8(char* out, uint32_t c) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | c >> 12);  // a table holds 16 bits
  out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// The byte of a character in a table page; false when it has none.
bool byte_of(const CharsetPage& page, uint32_t c, uint8_t& byte) {
  if (c == kEotCharacter) {
    byte = 0x04;
    return true;
  }
  const auto extra = std::lower_bound(page.extras.begin(), page.extras.end(), c,
                                      [](const CharsetExtra& e, uint32_t v) { return e.character < v; });
  if (extra != page.extras.end() && extra->character == c) {
    byte = extra->byte;
    return byte != kNoByte;
  }
  for (uint32_t b = 0; b < 256 && c != kNoCharacter; ++b) {
    if (page.to_unicode[b] == c) {
      byte = static_cast<uint8_t>(b);
      return true;
    }
  }
  return false;
}

// A character as glibc reads it: ASCII, or a wide sequence.
Utf8Character glibc_sequence(const char* text, size_t left) {
  const auto lead = static_cast<uint8_t>(text[0]);
  return lead < 0x80 ? Utf8Character{1, lead}
                     : utf8_wide_sequence(reinterpret_cast<const uint8_t*>(text), left);
}

// A bounded writer over dst, with room kept for the terminator.
struct Out {
  std::span<char> dst;
  size_t used = 0;
  bool put(const char* bytes, size_t n) {
    if (used + n + 1 > dst.size()) return false;
    std::memcpy(dst.data() + used, bytes, n);
    used += n;
    return true;
  }
};

Conversion no_room() {  // not even the terminator fits
  Conversion result;
  result.fault = ConvertFault::kTooLong;
  return result;
}

Conversion finish(Conversion result, Out& out, const char* text, const char* at, ConvertFault fault) {
  out.dst[out.used] = '\0';
  result.fault = fault;
  if (fault == ConvertFault::kNone) {
    result.length = static_cast<uint32_t>(out.used);
  } else {
    result.at = static_cast<uint32_t>(at - text);
  }
  return result;
}

}  // namespace

const CharsetPage* charset_table_find(const char* name, bool* not_ascii) {
  *not_ascii = false;
  std::array<char, 64> wanted{};
  if (!normal_name(wanted, name)) return nullptr;
  // No name is the locale's charset to iconv, and langtool runs in the C
  // locale, whose charset is ASCII.
  if (wanted[0] == '\0') (void)normal_name(wanted, "ANSI_X3.4-1968");
  const auto it =
      std::lower_bound(g_charset_names.begin(), g_charset_names.end(), wanted.data(),
                       [](const CharsetName& n, const char* v) { return std::strcmp(n.name, v) < 0; });
  if (it == g_charset_names.end() || std::strcmp(it->name, wanted.data()) != 0) return nullptr;
  if (it->page == kNotAsciiPage) {
    *not_ascii = true;
    return nullptr;
  }
  return &g_charset_pages[static_cast<size_t>(it->page)];
}

Conversion charset_table_to_utf8(const CharsetPage& page, const char* text, std::span<char> dst) {
  Conversion result;
  if (dst.empty()) return no_room();
  Out out{dst};
  const size_t size = std::strlen(text);
  for (const char* at = text; *at != '\0';) {
    const auto b = static_cast<uint8_t>(*at);
    std::array<char, 6> one{};
    size_t n = 0;
    size_t taken = 1;
    if (b == 0x04) {
      n = 3;
      std::memcpy(one.data(), kEotPicture, n);
    } else if (page.utf8) {
      const Utf8Character c = glibc_sequence(at, size - static_cast<size_t>(at - text));
      if (c.length == 0) return finish(result, out, text, at, ConvertFault::kUnmapped);
      n = taken = c.length;
      std::memcpy(one.data(), at, n);
    } else {
      const uint16_t c = page.to_unicode[b];
      if (c == kNoCharacter) return finish(result, out, text, at, ConvertFault::kUnmapped);
      n = store_utf8(one.data(), c);
    }
    if (!out.put(one.data(), n)) return finish(result, out, text, at, ConvertFault::kTooLong);
    at += taken;
  }
  return finish(result, out, text, text, ConvertFault::kNone);
}

Conversion charset_table_from_utf8(const CharsetPage& page, const char* text, std::span<char> dst) {
  Conversion result;
  if (dst.empty()) return no_room();
  Out out{dst};
  const size_t size = std::strlen(text);
  for (const char* at = text; *at != '\0';) {
    const size_t left = size - static_cast<size_t>(at - text);
    const Utf8Character c = glibc_sequence(at, left);
    if (c.length == 0) return finish(result, out, text, at, ConvertFault::kBadUtf8);
    const bool as_is = page.utf8 && c.value != kEotCharacter;
    // iconv asks for room before it looks the character up: a full
    // destination is the fault, even at a character the page lacks.
    if (out.used + (as_is ? c.length : 1u) >= dst.size())
      return finish(result, out, text, at, ConvertFault::kTooLong);
    uint8_t byte = 0;
    if (as_is) {
      (void)out.put(at, c.length);
    } else if (byte_of(page, c.value, byte)) {
      (void)out.put(reinterpret_cast<const char*>(&byte), 1);
    } else {
      // Said as charset.cpp says it: a character utf8_character does not
      // take (ASCII, or past U+10FFFF) is bad UTF-8 there.
      const Utf8Character strict = utf8_character(reinterpret_cast<const uint8_t*>(at), left);
      result.character = strict.value;
      return finish(result, out, text, at,
                    strict.length == 0 ? ConvertFault::kBadUtf8 : ConvertFault::kUnmapped);
    }
    at += c.length;
  }
  return finish(result, out, text, text, ConvertFault::kNone);
}
