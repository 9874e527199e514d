// The board formatter's '%' directives in a decoded string, read as the
// formatter reads them, for check's findings.
#pragma once

#include <cstdint>
#include <span>

#include "format.h"
#include "source.h"

// A string of a line holds fewer directives than characters, each at least two.
inline constexpr uint16_t kCheckMaxDirectives = kLineBytes / 2;

// One '%' directive of a string as the board's formatter reads it.
struct CheckDirective {
  const char* at = nullptr;  // the '%'
  uint16_t length = 0;       // up to and with its letter (to the end when the string ends inside it)
  FormatDirective parts{};
  FormatConversion conversion = FormatConversion::kNone;
};

// The next directive at or behind `at` into d, and `at` moved behind it;
// false when the text holds no more. "%%" is one, of no conversion; a string
// that ends inside a directive ends the directives (its letter is '\0').
bool check_next_directive(const char*& at, CheckDirective& d);

// The directives of a decoded string, in order, cut to what out holds;
// returns how many were stored.
uint16_t check_directives(const char* text, std::span<CheckDirective> out);

// What the arguments of a directive sequence are taken as: conversions that
// take the same argument compare equal, whatever their flags and width.
enum class CheckArgument : uint8_t { kNone, kNumber, kLongNumber, kCharacter, kText };
CheckArgument check_argument(const CheckDirective& d);
// True when the two conversions lay their field out alike (flags, width, and
// for numbers the base), looking only at the parts the formatter uses.
bool check_same_layout(const CheckDirective& a, const CheckDirective& b);
