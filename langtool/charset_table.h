// Code pages as tables, for a build with no iconv (Windows): every
// single-byte charset glibc's iconv knows that keeps ASCII, taken from it by
// charset_pages_gen (the tables are in charset_pages.cpp), so the answers
// are Linux's byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "charset.h"

inline constexpr uint16_t kNoCharacter = 0xFFFF;  // a byte the page leaves unmapped
inline constexpr uint8_t kNoByte = 0;             // CharsetExtra: a character the page cannot hold

// Where the way back differs from "the first byte that stands for the
// character": a character a page takes in although no byte gives it, or one
// it refuses although a byte gives it.
struct CharsetExtra {
  uint16_t character = 0;
  uint8_t byte = kNoByte;
};

struct CharsetPage {
  bool utf8 = false;                     // UTF-8 itself: checked, not mapped
  const uint16_t* to_unicode = nullptr;  // 256 characters, kNoCharacter where unmapped
  std::span<const CharsetExtra> extras;  // sorted by character
};

struct CharsetName {
  const char* name;  // upper case, as iconv compares them
  int16_t page;      // index in g_charset_pages, or kNotAsciiPage
};
inline constexpr int16_t kNotAsciiPage = -1;  // iconv knows it, but its printable ASCII is not ASCII

extern const std::span<const CharsetPage> g_charset_pages;
extern const std::span<const CharsetName> g_charset_names;  // sorted by name

// The page of a name (any case), or nullptr; *not_ascii tells a name iconv
// knows whose printable ASCII is not ASCII from one it does not know.
const CharsetPage* charset_table_find(const char* name, bool* not_ascii);

// A sequence as glibc's UTF-8 decoder takes it, which is wider than
// utf8_character: up to six bytes and U+7FFFFFFF, so that a character past
// U+10FFFF reaches the conversion (and UTF-8 to UTF-8 passes it on). Length
// 0 for ASCII, a bad lead, a missing continuation, a sequence cut short, an
// overlong form or a surrogate.
Utf8Character utf8_wide_sequence(const uint8_t* at, size_t left);

// Zero-terminated text into dst, terminated, with the faults and offsets
// charset_to_utf8 and charset_from_utf8 give through iconv (EOT included).
Conversion charset_table_to_utf8(const CharsetPage& page, const char* text, std::span<char> dst);
Conversion charset_table_from_utf8(const CharsetPage& page, const char* text, std::span<char> dst);
