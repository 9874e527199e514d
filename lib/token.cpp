// Token scanning works on zero-terminated texts in the caller's storage and
// hands positions back as pointers into them. The only state is the delimiter
// set; the switch character is asked of the platform on every use, so a change
// of it takes effect at once. Every scan stops at the terminator: the zero byte
// is never a delimiter, and a zero switch character (this platform keeps none)
// never matches, so it cannot end or extend a scan.
#include "token.h"

#include <cstddef>

#include "os.h"
#include "text.h"

constinit Delimiters g_delimiters;

void token_reset() { g_delimiters = Delimiters{}; }

namespace {

constexpr uint8_t low_byte(int c) { return static_cast<uint8_t>(c); }  // only the low 8 bits count

// Writes the first n bytes of src into dst, cut to what fits before the
// terminator. A destination of size 0 is left alone.
void store_cut(std::span<char> dst, const char* src, size_t n) {
  TextWriter out{dst};
  for (size_t i = 0; i < n && text_has_room(out); ++i) text_put(out, src[i]);
  (void)text_finish(out);
}

// Bytes of the token at src: up to a delimiter, the switch character or the end.
size_t token_length(const char* src) {
  size_t n = 0;
  while (src[n] != '\0' && !is_delimiter(src[n]) && !is_switch_char(src[n])) ++n;
  return n;
}

}  // namespace

void set_delimiters(const char* set) {
  (void)text_copy(g_delimiters.set, set);  // the area bounds it to kDelimiterMax characters
  g_delimiters.member = delimiter_table(g_delimiters.set.data());
}

const char* skip_delimiters(const char* at) {
  while (*at != '\0' && is_delimiter(*at)) ++at;
  return at;
}

const char* skip_token(const char* at) {
  while (*at != '\0' && !is_delimiter(*at)) ++at;
  return skip_delimiters(at);
}

uint16_t copy_token(std::span<char> dst, const char* src) {
  const size_t n = token_length(src);
  store_cut(dst, src, n);
  return n > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(n);  // saturate: a cut must stay visible
}

uint8_t get_switch_char() { return os_switch_char(); }

bool is_switch_char(int c) {
  const uint8_t sw = get_switch_char();
  return sw != 0 && low_byte(c) == sw;
}

void collect_switches(std::span<char> dst, const char* src) {
  TextWriter out{dst};
  while (*src != '\0' && !is_switch_char(*src)) ++src;
  for (; is_switch_char(*src) && src[1] != '\0'; src += 2) text_put(out, static_cast<char>(to_upper(src[1])));
  (void)text_finish(out);
}

bool is_path_separator(int c) {
  const uint8_t b = low_byte(c);
  return (b == '\\' || b == '/') && !is_switch_char(b);
}

int filename_char(int c) {
  const int plain = c & 127;  // the top bit never reaches a file name
  if (is_switch_char(plain) || is_path_separator(plain) || plain < 32 || plain == 127) return '$';
  return to_upper(plain);
}

bool has_wildcard(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '?' || *text == '*') return true;
  }
  return false;
}

// The drive and directory part ends after the last ':' or separator of the
// token; only the token is searched, so the cut always falls inside what
// copy_token took.
const char* split_path(std::span<char> dst, const char* src) {
  const size_t n = token_length(src);
  size_t name = 0;  // where the file-name part starts
  for (size_t i = 0; i < n; ++i) {
    if (src[i] == ':' || is_path_separator(src[i])) name = i + 1;
  }
  store_cut(dst, src, name);
  return src + name;
}

uint32_t parse_number(const char* text, uint16_t base) {
  uint32_t value = 0;
  for (;; ++text) {
    const uint8_t b = low_byte(*text);
    uint32_t digit = 0;
    if (b >= '0' && b <= '9') {
      digit = b - 48u;
    } else if (b >= 'A' && b <= 'Z') {
      digit = b - 55u;
    } else {
      return value;  // the terminator, a lower-case letter or any other byte
    }
    if (digit >= base) return value;
    value = value * base + digit;  // wraps modulo 2^32 by design
  }
}

uint16_t parse_decimal(const char* text) { return static_cast<uint16_t>(parse_number(text, 10)); }
