// The board's code page and UTF-8, through the C library's iconv: language
// sources hold code-page bytes, PO files hold UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr const char kDefaultCharset[] = "CP437";

// Both conversion directions of one code page; closed by charset_close.
struct Charset {
  void* to_utf8 = nullptr;  // iconv descriptors; nullptr while not open
  void* from_utf8 = nullptr;
};

enum class CharsetOpen : uint8_t {
  kOk,
  kUnknown,   // iconv knows no such name
  kNotAscii,  // printable ASCII does not stand for itself: the source syntax cannot be read in it
  kNoModule,  // iconv knows the name, but its conversion module could not be loaded (read)
  kSuffix,    // the name carries one of iconv's suffixes (//TRANSLIT, //IGNORE), which would turn
              // characters into others or drop them without a word
};
[[nodiscard]] CharsetOpen charset_open(Charset& charset, const char* name);
void charset_close(Charset& charset);

enum class ConvertFault : uint8_t {
  kNone,
  kUnmapped,  // a byte the code page leaves unmapped, or a character it cannot hold
  kBadUtf8,   // the UTF-8 text is not well formed
  kTooLong,   // the result does not fit the destination
};

struct Conversion {
  ConvertFault fault = ConvertFault::kNone;
  uint32_t at = 0;         // offset in the text of the byte or character at fault
  uint32_t character = 0;  // kUnmapped from UTF-8: the character (code point) the code page lacks
  uint32_t length = 0;     // bytes stored without the terminator, when fault is kNone
};

// Zero-terminated text into dst, terminated. On a fault dst holds what was
// converted before it.
Conversion charset_to_utf8(const Charset& charset, const char* text, std::span<char> dst);
Conversion charset_from_utf8(const Charset& charset, const char* text, std::span<char> dst);

// The well-formed UTF-8 sequence at the start of the `left` bytes at `at`:
// its length and character; length 0 when the bytes are not one (a bad or
// overlong lead, a missing continuation, a surrogate, or a sequence cut short).
struct Utf8Character {
  uint8_t length = 0;
  uint32_t value = 0;
};
Utf8Character utf8_character(const uint8_t* at, size_t left);
