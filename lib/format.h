// The formatter and the printers built on it.
//
// Directives: %, then optionally -, 0, a width, ',' (group digits in threes)
// and l (32-bit argument), then one of D U X O A C S in either case. Each
// directive takes the next argument: a number (16 bits without l, 32 with
// it) or a text. The output never passes its buffer: an expansion that would
// is cut at the buffer's end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

struct FormatArg {
  enum class Kind : uint8_t { kNumber, kText };
  Kind kind = Kind::kNumber;
  int32_t number = 0;
  const char* text = "";

  template <class T>
  requires std::is_integral_v<T>
  constexpr FormatArg(T value) : kind(Kind::kNumber), number(static_cast<int32_t>(value)) {}
  constexpr FormatArg(const char* value) : kind(Kind::kText), text(value != nullptr ? value : "") {}
  constexpr FormatArg(char* value) : FormatArg(static_cast<const char*>(value)) {}
};

// One directive as the formatter reads it behind its '%'.
struct FormatDirective {
  bool left = false;   // '-': fill behind the text, always spaces
  bool zero = false;   // '0': fill in front with '0'
  bool group = false;  // ',': digits in groups of three
  bool wide = false;   // 'l': 32-bit argument
  int32_t width = 0;   // read as 16 bits; wider here so a negative width never wraps into fill
  char letter = '\0';  // as written; '\0' when the format ended inside the directive
};
// Reads the parts behind a '%' in their fixed order; returns the position
// behind the letter, or at the terminator when the text ends inside the
// directive.
const char* format_read_directive(const char* at, FormatDirective& d);

// What a directive letter takes from the arguments. kNone: no conversion,
// the letter itself is printed ("%%" prints '%') and no argument is taken.
enum class FormatConversion : uint8_t { kNone, kNumber, kCharacter, kText };
FormatConversion format_conversion(char letter);

inline constexpr uint16_t kFormatWorkBytes = 300;  // one directive's text, before padding
inline constexpr uint16_t kConPrintBytes = 300;
inline constexpr uint16_t kLogPrintBytes = 400;

// Characters stored, not counting the terminator (always written when out is not empty).
uint16_t format_text(std::span<char> out, const char* format, std::span<const FormatArg> args);

template <class... A>
uint16_t buf_print(std::span<char> out, const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  return format_text(out, format, list);
}

// The compiler's log: one process-wide slot number, -1 (none) until set.
struct LogSlot {
  int16_t slot = -1;
  bool cut = false;             // a line did not reach the log whole (the console still got it)
  const char* cut_reason = "";  // the platform's reason, taken when it was cut
};
extern LogSlot g_log_slot;
void log_set_slot(int16_t slot);
void format_reset();  // back to the process-start state (tests)

void con_putc(int c);                                  // one character to standard output
void con_write(const uint8_t* bytes, uint16_t count);  // bytes to standard output, in one piece
// A text whole to standard output, unformatted: a file name of any length,
// which con_print would cut at its buffer.
void con_text(const char* text);
// A text whole to standard error, at once (diagnostics for editors and CI).
void err_text(const char* text);
void con_print_args(const char* format, std::span<const FormatArg> args);
void log_print_args(const char* format, std::span<const FormatArg> args);

template <class... A>
void con_print(const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  con_print_args(format, list);
}

template <class... A>
void log_print(const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  log_print_args(format, list);
}
