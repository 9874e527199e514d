// The formatter and the printers built on it.
//
// format_text walks the format string once. Plain characters go straight to
// the output; a directive is read part by part in a fixed order (-, 0, width,
// ',', l, letter), its text (digits with separators, one character, or a
// copied string) is built in a 300-character work buffer, and the field is
// then assembled into the output: fill, sign prefix, text, trailing fill.
//
// Every write goes through the bounded TextWriter, which drops what does not fit,
// so neither the caller's buffer nor the work buffer is ever passed. Arguments
// come as FormatArg values taken strictly in order; a missing one, or one of
// the other kind, reads as 0 or "" so a wrong call shows as odd text, never as
// a stray read.
#include "format.h"

#include "file_table.h"
#include "os.h"
#include "text.h"

LogSlot g_log_slot;

namespace {

constexpr char kGroupSeparator = ',';  // fixed: the log and console layouts assume it
constexpr char kDigitChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr uint16_t kMaxStored = 0xFFFF;  // the result is a 16-bit count

// The arguments, handed out in order. A directive that wants a number takes
// the next argument whatever its kind, so later directives keep their places.
struct ArgCursor {
  std::span<const FormatArg> args;
  size_t next = 0;
};

int32_t take_number(ArgCursor& cursor) {
  if (cursor.next >= cursor.args.size()) return 0;
  const FormatArg& arg = cursor.args[cursor.next++];
  return arg.kind == FormatArg::Kind::kNumber ? arg.number : 0;
}

const char* take_text(ArgCursor& cursor) {
  if (cursor.next >= cursor.args.size()) return "";
  const FormatArg& arg = cursor.args[cursor.next++];
  if (arg.kind != FormatArg::Kind::kText || arg.text == nullptr) return "";
  return arg.text;
}

// The decimal value of the digits at the cursor, wrapping at 16 bits; the
// cursor is left behind them.
int16_t parse_width(const char*& cursor) {
  int16_t value = 0;
  while (is_digit(*cursor)) value = static_cast<int16_t>(value * 10 + (*cursor++ - '0'));
  return value;
}

// Digits of value (never negative) in base, most significant first.
void put_digits(int32_t value, int32_t base, TextWriter& digits) {
  if (value >= base) {
    put_digits(value / base, base, digits);
    put_digits(value % base, base, digits);
    return;
  }
  text_put(digits, kDigitChars[value]);
}

int32_t base_of(int letter) {
  switch (letter) {
    case 'D':
    case 'U':
      return 10;
    case 'X':
      return 16;
    case 'O':
      return 8;
    case 'A':
      return 36;
    default:
      return 0;
  }
}

// Copies the digits into the work buffer with a separator between groups of
// three counted from the right.
void group_digits(const TextWriter& digits, TextWriter& work) {
  const int first = digits.count % 3 != 0 ? static_cast<int>(digits.count % 3) : 3;
  const auto count = static_cast<int>(digits.count);
  for (int i = 0; i < count; ++i) {
    if (i >= first && (i - first) % 3 == 0) text_put(work, kGroupSeparator);
    text_put(work, digits.out[static_cast<size_t>(i)]);
  }
}

// Builds the digits of a number directive in work; returns the prefix
// ('-', '*' or '\0') and lowers the width by what the text takes.
char render_number(FormatDirective& d, int32_t base, int32_t arg, TextWriter& work) {
  char prefix = '\0';
  int32_t value = d.wide ? arg : static_cast<int16_t>(arg);
  if (to_upper(d.letter) == 'D' && value < 0) {
    prefix = '-';
    --d.width;
    value = static_cast<int32_t>(0u - static_cast<uint32_t>(value));  // the most negative stays put
  }
  if (!d.wide) value &= 0xFFFF;
  if (d.wide && value < 0) {
    prefix = '*';  // not counted against the width
    value &= 0x7FFFFFFF;
  }
  std::array<char, 33> digit_bytes;  // 31 bits in base 8 take 11
  TextWriter digits{digit_bytes};
  put_digits(value, base, digits);
  if (d.group && digits.count > 3) {
    group_digits(digits, work);
  } else {
    for (size_t i = 0; i < digits.count; ++i) text_put(work, digit_bytes[i]);
  }
  d.width -= static_cast<int32_t>(work.count);
  return prefix;
}

// Fill, prefix, the work text up to its first zero, trailing fill.
void assemble(const FormatDirective& d, char prefix, const TextWriter& work, TextWriter& out) {
  int32_t width = d.width;
  if (!d.left) {
    for (; width > 0 && text_has_room(out); --width) text_put(out, d.zero ? '0' : ' ');
  }
  if (prefix != '\0') text_put(out, prefix);
  for (size_t i = 0; i < work.count && work.out[i] != '\0'; ++i) text_put(out, work.out[i]);
  if (d.left) {
    for (; width > 0 && text_has_room(out); --width) text_put(out, ' ');
  }
}

// One directive whose letter has been read; false when the letter is not a
// conversion (the caller then copies it as written).
bool expand(FormatDirective& d, ArgCursor& args, TextWriter& out) {
  std::array<char, kFormatWorkBytes> work_bytes;
  TextWriter work{work_bytes};
  char prefix = '\0';
  int letter = to_upper(d.letter);
  if (int32_t base = base_of(letter); base != 0) {
    prefix = render_number(d, base, take_number(args), work);
  } else if (letter == 'C') {
    text_put(work, static_cast<char>(take_number(args) & 0xFF));  // a zero counts but shows nothing
    --d.width;
  } else if (letter == 'S') {
    for (const char* s = take_text(args); *s != '\0' && text_has_room(work); ++s) text_put(work, *s);
    d.width -= static_cast<int32_t>(work.count);
  } else {
    return false;
  }
  assemble(d, prefix, work, out);
  return true;
}

}  // namespace

const char* format_read_directive(const char* cursor, FormatDirective& d) {
  d.left = *cursor == '-';
  if (d.left) ++cursor;
  d.zero = *cursor == '0';  // also the width's first digit, so not skipped
  if (is_digit(*cursor)) d.width = parse_width(cursor);
  d.group = *cursor == ',';
  if (d.group) ++cursor;
  d.wide = *cursor == 'l';  // lower case only: "%L" is no flag
  if (d.wide) ++cursor;
  d.letter = *cursor;
  return *cursor != '\0' ? cursor + 1 : cursor;
}

FormatConversion format_conversion(char letter) {
  const int upper = to_upper(letter);
  if (base_of(upper) != 0) return FormatConversion::kNumber;
  if (upper == 'C') return FormatConversion::kCharacter;
  if (upper == 'S') return FormatConversion::kText;
  return FormatConversion::kNone;
}

uint16_t format_text(std::span<char> out, const char* format, std::span<const FormatArg> args) {
  if (out.empty()) return 0;
  TextWriter text{out.first(out.size() - 1 < kMaxStored ? out.size() : size_t{kMaxStored} + 1)};
  ArgCursor cursor{args};
  const char* p = format != nullptr ? format : "";
  while (*p != '\0') {
    if (*p != '%') {
      text_put(text, *p++);
      continue;
    }
    FormatDirective d;
    p = format_read_directive(p + 1, d);
    if (d.letter == '\0') break;  // the format ended inside the directive
    if (!expand(d, cursor, text)) text_put(text, d.letter);
  }
  return static_cast<uint16_t>(text_finish(text));
}

void log_set_slot(int16_t slot) { g_log_slot = LogSlot{.slot = slot}; }

void format_reset() { g_log_slot = LogSlot{}; }

void con_putc(int c) { os_putc(static_cast<uint8_t>(c)); }

void con_write(const uint8_t* bytes, uint16_t count) { os_put(bytes, count); }

void con_text(const char* text) {
  for (; *text != '\0'; ++text) con_putc(static_cast<uint8_t>(*text));
}

void err_text(const char* text) {
  for (;;) {  // in pieces a 16-bit count can name
    uint16_t n = 0;
    while (n < 0xFFFF && text[n] != '\0') ++n;
    if (n == 0) return;
    os_put_err(text, n);
    text += n;
  }
}

void con_print_args(const char* format, std::span<const FormatArg> args) {
  std::array<char, kConPrintBytes> buffer;
  uint16_t length = format_text(buffer, format, args);
  for (uint16_t i = 0; i < length; ++i) con_putc(buffer[i]);
}

void log_print_args(const char* format, std::span<const FormatArg> args) {
  std::array<char, kLogPrintBytes> buffer;
  uint16_t length = format_text(buffer, format, args);
  // The log gets the text first; a refused or short write still leaves the
  // console copy, which is what the user reads.
  const uint16_t put = file_write(g_log_slot.slot, buffer.data(), length);
  if (g_log_slot.slot >= 0 && put != length && !g_log_slot.cut) {
    g_log_slot.cut = true;
    g_log_slot.cut_reason = os_error_text();
  }
  for (uint16_t i = 0; i < length; ++i) con_putc(buffer[i]);
}
