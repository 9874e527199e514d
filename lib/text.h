// Character classes and text routines of the DOS code page. Only the low 8
// bits of a character count; no byte above 127 belongs to any class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace text_detail {
inline constexpr uint8_t kUpper = 1, kLower = 2, kDigit = 4, kSpace = 8, kControl = 16;
constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] |= kUpper;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] |= kLower;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] |= kDigit;
  for (int c : {9, 10, 11, 12, 13, 32}) t[static_cast<size_t>(c)] |= kSpace;
  for (int c = 0; c < 32; ++c) t[static_cast<size_t>(c)] |= kControl;
  t[127] |= kControl;
  return t;
}
inline constexpr std::array<uint8_t, 256> kClasses = make_classes();
static_assert(kClasses['A'] == kUpper && kClasses['z'] == kLower && kClasses['5'] == kDigit);
static_assert(kClasses[' '] == kSpace && kClasses['\t'] == (kSpace | kControl) && kClasses[200] == 0);
constexpr uint8_t class_of(int c) { return kClasses[static_cast<uint8_t>(c)]; }
}  // namespace text_detail

constexpr bool is_upper(int c) { return text_detail::class_of(c) & text_detail::kUpper; }
constexpr bool is_lower(int c) { return text_detail::class_of(c) & text_detail::kLower; }
constexpr bool is_alpha(int c) {
  return text_detail::class_of(c) & (text_detail::kUpper | text_detail::kLower);
}
constexpr bool is_digit(int c) { return text_detail::class_of(c) & text_detail::kDigit; }
constexpr bool is_alnum(int c) {
  return text_detail::class_of(c) & (text_detail::kUpper | text_detail::kLower | text_detail::kDigit);
}
constexpr bool is_space(int c) { return text_detail::class_of(c) & text_detail::kSpace; }
constexpr bool is_control(int c) { return text_detail::class_of(c) & text_detail::kControl; }
// Every byte but a letter of the other case comes back unchanged (all 8 bits).
constexpr int to_upper(int c) { return is_lower(c) ? (c & 0xFF) - 32 : c; }
constexpr int to_lower(int c) { return is_upper(c) ? (c & 0xFF) + 32 : c; }

// The one bounded writer for text in a fixed buffer: characters are stored
// while a byte is left for the terminator, the rest are dropped and `full`
// stays set, so a caller can tell a cut text from one that just fits. An
// empty destination stores nothing, not even a terminator.
struct TextWriter {
  std::span<char> out;
  size_t count = 0;   // characters stored
  bool full = false;  // a character was dropped
};
inline void text_put(TextWriter& w, char c) {
  if (w.count + 1 < w.out.size()) {
    w.out[w.count++] = c;
  } else {
    w.full = true;
  }
}
inline bool text_has_room(const TextWriter& w) { return w.count + 1 < w.out.size(); }
// Writes the terminator behind what was stored; returns the count.
inline size_t text_finish(TextWriter& w) {
  if (!w.out.empty()) w.out[w.count] = '\0';
  return w.count;
}

// Texts are zero-terminated. Every writer is bounded by its destination: it
// copies what fits before the last byte and always ends with a terminator (a
// destination of size 0 is left alone).
char* text_copy(std::span<char> dst, const char* src);             // returns dst
char* text_append(std::span<char> dst, const char* src);           // returns dst
char* text_copy_max(std::span<char> dst, const char* src, int n);  // at most n characters; n <= 0 copies none
char* text_append_max(std::span<char> dst, const char* src, int n);  // at most n characters appended
bool text_equal(const char* a, const char* b);                       // the same bytes to the terminator
uint16_t text_length(const char* text);                              // bytes before the terminator, 16-bit
void text_upper(char* text);                                         // in place
void text_lower(char* text);                                         // in place
