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

// The byte an escape stands for; `at` is just behind the backslash, before
// end, and is moved past the escape. An octal run stops at end too; all its
// digits count, and only the low 8 bits of the value are kept.
int escape_value(const char*& at, const char* end) {
  if (is_octal(*at)) {
    unsigned value = 0;
    for (; at < end && is_octal(*at); ++at) value = ((value << 3) | static_cast<unsigned>(*at - '0')) & 0xFF;
    return static_cast<int>(value);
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

// Where the string's raw characters begin: behind an opening quote.
const char* string_start(const char* at) { return *at == '"' ? at + 1 : at; }

// The raw characters of the string at `at` end at its end: at the first
// quote not directly behind a backslash (the opening quote does not count,
// so "" is empty), or at a delimiter for a bare string, or at the terminator.
const char* string_end(const char* at) {
  const char* const start = string_start(at);
  if (start == at) {
    while (*at != '\0' && !is_delimiter(*at)) ++at;
    return at;
  }
  const char* const terminator = start + std::strlen(start);
  for (const char* from = start;;) {
    const auto* quote =
        static_cast<const char*>(std::memchr(from, '"', static_cast<size_t>(terminator - from)));
    if (quote == nullptr) return terminator;
    if (quote[-1] != '\\') return quote;  // at start, quote[-1] is the opening quote
    from = quote + 1;
  }
}

// How many of a string's raw characters are taken: what dst holds before its
// terminator (dst is not empty).
size_t raw_cut(std::span<const char> raw, std::span<char> dst) {
  return std::min(raw.size(), dst.size() - 1);
}

// Decodes src[0, n) into dst, cut to what dst holds before its terminator,
// and terminates it: runs without a backslash move in one copy, each escape
// stands for its byte, a backslash at the end stores nothing and a zero byte
// is dropped. dst may be src: the output never runs ahead of the input.
size_t decode_run(std::span<char> dst, const char* src, size_t n) {
  const char* const end = src + n;
  const size_t room = dst.size() - 1;
  size_t count = 0;
  while (src < end && count < room) {
    const auto* backslash = static_cast<const char*>(std::memchr(src, '\\', static_cast<size_t>(end - src)));
    const char* const run_end = backslash == nullptr ? end : backslash;
    const size_t run = std::min(static_cast<size_t>(run_end - src), room - count);
    std::memmove(dst.data() + count, src, run);
    count += run;
    if (backslash == nullptr || count == room) break;
    src = backslash + 1;
    if (src == end) break;  // a backslash at the end stores nothing
    const int value = escape_value(src, end);
    if (value != 0) dst[count++] = static_cast<char>(value);  // a zero byte would end the string
  }
  dst[count] = '\0';
  return count;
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
  if (dst.empty()) return;
  const char* const start = string_start(at);
  const size_t n = raw_cut({start, string_end(at)}, dst);
  std::memcpy(dst.data(), start, n);
  dst[n] = '\0';
}

const char* string_token_end(const char* at) { return string_end(at); }

void decode_escapes(std::span<char> dst, const char* src) {
  if (!dst.empty()) (void)decode_run(dst, src, std::strlen(src));
}

uint16_t take_string_token(std::span<char> dst, const char* at) {
  if (dst.empty()) return 0;
  const char* const start = string_start(at);
  return static_cast<uint16_t>(decode_run(dst, start, raw_cut({start, string_end(at)}, dst)));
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
