// The language source syntax.
//
// How this works: every routine works on a line already in the caller's
// buffer and writes through a bounded writer, so a cut line or string never
// passes its destination. The ID's range is judged from its digits, not from
// its value, because parse_decimal wraps at 65536.
#include "source.h"

#include <algorithm>
#include <cstring>

#include "file_table.h"
#include "text.h"
#include "token.h"

namespace {

// More than three digits after leading zeros is 1000 or more.
bool id_in_range(const char* digits) {
  while (*digits == '0') ++digits;
  uint16_t count = 0;
  while (is_digit(*digits++)) ++count;
  return count < 4;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The byte an escape stands for; `at` is just behind the backslash and is
// moved past the escape.
int escape_value(const char*& at) {
  if (is_octal(*at)) {
    const auto value = static_cast<int>(parse_number(at, 8) & 0xFF);  // every digit of the run counts
    while (is_octal(*at)) ++at;
    return value;
  }
  const auto c = static_cast<uint8_t>(*at++);
  switch (to_lower(c)) {
    case 'b':
      return 8;
    case 't':
      return 9;
    case 'n':
      return 10;
    case 'r':
      return 13;
    default:
      return c;  // any other character stands for itself, in its own case
  }
}

}  // namespace

LineId read_line_head(const char* line) {
  const char* first = skip_delimiters(line);
  LineId head;
  head.letter = static_cast<char>(to_upper(first[0]));
  head.in_range = true;    // a token of one character reads as ID 0
  if (first[1] != '\0') {  // the digits stand at the third character counted from the token's start
    head.id = parse_decimal(first + 2);
    head.in_range = id_in_range(first + 2);
  }
  head.string = skip_token(first);
  return head;
}

int16_t next_source_line(int16_t slot, std::span<char> dst) {
  while (read_source_piece(slot, dst).got) {
    if (is_source_line(dst.data())) return 1;
  }
  return 0;
}

SourcePiece read_source_piece(int16_t slot, std::span<char> dst) {
  const auto size = static_cast<int16_t>(std::min<size_t>(dst.size(), 0x7FFF));
  if (size <= 0) return SourcePiece{};
  // The reader puts its terminator into the last byte only when the line
  // filled every byte before it, so a mark there tells a cut line apart.
  char& last = dst[static_cast<size_t>(size - 1)];
  last = '#';
  const bool got = file_read_line(slot, dst.data(), size) != 0;
  return SourcePiece{.got = got, .filled = got && last == '\0'};
}

bool is_source_line(const char* line) { return source_line_kind(line) == SourceLineKind::kString; }

void copy_string_token(std::span<char> dst, const char* at) {
  TextWriter out{dst};
  const bool quoted = *at == '"';
  if (quoted) ++at;
  char last = '\0';
  for (; *at != '\0'; last = *at++) {
    if (quoted ? (*at == '"' && last != '\\') : is_delimiter(*at)) break;
    text_put(out, *at);
  }
  (void)text_finish(out);
}

// The same walk as copy_string_token's, without the copy, which the compiler's
// passes do not need twice (source_test holds the two together).
const char* string_token_end(const char* at) {
  const bool quoted = *at == '"';
  if (quoted) ++at;
  char last = '\0';
  for (; *at != '\0'; last = *at++) {
    if (quoted ? (*at == '"' && last != '\\') : is_delimiter(*at)) break;
  }
  return at;
}

void decode_escapes(std::span<char> dst, const char* src) {
  TextWriter out{dst};
  while (*src != '\0') {
    int value = static_cast<uint8_t>(*src++);
    if (value == '\\') {
      if (*src == '\0') break;  // a backslash at the end stores nothing
      value = escape_value(src);
    }
    if (value != 0) text_put(out, static_cast<char>(value));  // a zero byte would end the string
  }
  (void)text_finish(out);
}

int16_t read_numbered_line(NumberedLines& lines, std::span<char> dst) {
  const SourcePiece piece = read_source_piece(lines.slot, dst);
  if (!piece.got) return 0;
  lines.continued = lines.filled;
  if (!lines.continued) ++lines.number;
  lines.filled = piece.filled;
  return 1;
}

SourceLineKind source_line_kind(const char* line) {
  const char* first = skip_delimiters(line);
  if (*first == '\0') return SourceLineKind::kBlank;
  return *first == ';' ? SourceLineKind::kComment : SourceLineKind::kString;
}

size_t language_base_length(const char* name) {
  const char* file_part = split_path(std::span<char>{}, name);
  const char* dot = std::strchr(file_part, '.');
  return dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
}

namespace {

// Minimal octal digits: the decoder reads a whole run, so the caller makes
// sure no octal digit follows in the text.
void put_octal(TextWriter& w, uint8_t c) {
  text_put(w, '\\');
  if (c >= 64) text_put(w, static_cast<char>('0' + c / 64));
  if (c >= 8) text_put(w, static_cast<char>('0' + c / 8 % 8));
  text_put(w, static_cast<char>('0' + c % 8));
}

char letter_escape(uint8_t c, const StringForm& form) {
  if (c == 10) return 'n';                                         // LF would end the line
  if (c == 13) return 'r';                                         // CR is dropped by the line reader
  if (c == 9 && (!form.raw_controls || !form.quoted)) return 't';  // TAB would end a bare string
  if (c == 8 && !form.raw_controls) return 'b';
  return 0;
}

// 0x1A and 0x8D are dropped by the line reader wherever they stand; space
// and comma would end a bare string.
bool needs_octal(uint8_t c, const StringForm& form) {
  if (c == 0x1A || c == 0x8D) return true;
  if (!form.quoted && (c == ' ' || c == ',')) return true;
  return !form.raw_controls && is_control(c);
}

bool is_octal_digit(uint8_t c) { return c >= '0' && c <= '7'; }

// One byte of the text; answers whether it went out as an octal escape.
bool put_byte(TextWriter& w, uint8_t c, bool first, bool last, const StringForm& form, bool after_octal) {
  const char letter = letter_escape(c, form);
  bool octal = false;
  if (after_octal && is_octal_digit(c)) {
    octal = true;  // as a plain digit it would join the run before it
  } else if (c == '\\') {
    // A backslash pair before the closing quote would keep the quote open.
    octal = last && form.quoted && form.closed;
    if (!octal) {
      text_put(w, '\\');
      text_put(w, '\\');
    }
  } else if (c == '"' && (form.quoted || first)) {
    text_put(w, '\\');
    text_put(w, '"');
  } else if (letter != 0) {
    text_put(w, '\\');
    text_put(w, letter);
  } else if (needs_octal(c, form)) {
    octal = true;
  } else {
    text_put(w, static_cast<char>(c));
  }
  if (octal) put_octal(w, c);
  return octal;
}

}  // namespace

int32_t encode_string(std::span<char> out, const char* text, const StringForm& form) {
  if (out.empty()) return kEncodeNoFit;  // not even the terminator fits
  TextWriter w{out};
  if (form.quoted) text_put(w, '"');
  bool after_octal = false;
  for (const char* at = text; *at != '\0'; ++at) {
    after_octal = put_byte(w, static_cast<uint8_t>(*at), at == text, at[1] == '\0', form, after_octal);
  }
  if (form.quoted && form.closed) text_put(w, '"');
  const size_t used = text_finish(w);
  return w.full ? kEncodeNoFit : static_cast<int32_t>(used);
}
