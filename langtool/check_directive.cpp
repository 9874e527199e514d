// How this works: strchr finds each '%' (a string without one costs a single
// scan), and the formatter's own directive reader takes the parts behind it,
// so that check reads a directive exactly as the board prints it.
#include "check_directive.h"

#include <array>
#include <cstring>

#include "text.h"

bool check_next_directive(const char*& at, CheckDirective& d) {
  if (at == nullptr) return false;
  const char* percent = std::strchr(at, '%');
  if (percent == nullptr) {
    at = nullptr;
    return false;
  }
  d = CheckDirective{};
  d.at = percent;
  const char* next = format_read_directive(percent + 1, d.parts);
  d.length = static_cast<uint16_t>(next - percent);
  d.conversion = format_conversion(d.parts.letter);
  at = d.parts.letter == '\0' ? nullptr : next;  // the formatter stops there too
  return true;
}

uint16_t check_directives(const char* text, std::span<CheckDirective> out) {
  uint16_t count = 0;
  CheckDirective d;
  for (const char* at = text; check_next_directive(at, d);) {
    if (count < out.size()) out[count++] = d;
  }
  return count;
}

CheckArgument check_argument(const CheckDirective& d) {
  switch (d.conversion) {
    case FormatConversion::kNumber:
      return d.parts.wide ? CheckArgument::kLongNumber : CheckArgument::kNumber;
    case FormatConversion::kCharacter:
      return CheckArgument::kCharacter;
    case FormatConversion::kText:
      return CheckArgument::kText;
    case FormatConversion::kNone:
      break;
  }
  return CheckArgument::kNone;
}

bool check_same_layout(const CheckDirective& a, const CheckDirective& b) {
  // Only a positive width fills, and '0' fills only in front.
  const auto layout = [](const CheckDirective& d) {
    const FormatDirective& p = d.parts;
    const int32_t width = p.width > 0 ? p.width : 0;
    const bool number = d.conversion == FormatConversion::kNumber;
    return std::array<int32_t, 5>{width, width > 0 && p.left, width > 0 && p.zero && !p.left,
                                  number && p.group, number ? to_upper(p.letter) : 0};
  };
  return layout(a) == layout(b);
}
