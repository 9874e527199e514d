/*
 * Copies and appends text within a caller's buffer, and measures, compares and changes case of
 * terminated strings. The copy and append calls all end in append_bounded, which writes through a
 * TextWriter.
 */
#include "text.h"

namespace {

// Appends at most n characters of src behind the terminator of dst.
char* append_bounded(std::span<char> dst, const char* src, int n) {
  TextWriter out{dst};
  while (text_has_room(out) && dst[out.count] != '\0') ++out.count;
  // Text that does not fit is dropped without notice; n of zero or less adds nothing.
  for (int taken = 0; taken < n && *src != '\0' && text_has_room(out); ++taken) text_put(out, *src++);
  (void)text_finish(out);
  return dst.data();
}

constexpr int kNoLimit = 0x7FFFFFFF;

}  // namespace

char* text_copy(std::span<char> dst, const char* src) { return text_copy_max(dst, src, kNoLimit); }

char* text_append(std::span<char> dst, const char* src) { return append_bounded(dst, src, kNoLimit); }

char* text_copy_max(std::span<char> dst, const char* src, int n) {
  if (dst.empty()) return dst.data();
  // Emptying dst first makes the append start at index 0, so it acts as a copy.
  dst[0] = '\0';
  return append_bounded(dst, src, n);
}

char* text_append_max(std::span<char> dst, const char* src, int n) { return append_bounded(dst, src, n); }

bool text_equal(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  // For "ab" and "abc" this compares the terminator with 'c', giving false.
  return *a == *b;
}

uint16_t text_length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  // Lengths wrap above 65535, so 65536 characters give 0.
  return static_cast<uint16_t>(n);  // 16-bit, as the callers count
}

void text_upper(char* text) {
  for (; *text != '\0'; ++text) *text = static_cast<char>(to_upper(*text));
}

void text_lower(char* text) {
  for (; *text != '\0'; ++text) *text = static_cast<char>(to_lower(*text));
}
