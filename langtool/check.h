// langtool check: a language source's slips, alone and against its reference.
//
//   langtool check [--strict] [--allow-same] [--work-area N] SOURCE [REFERENCE]
//
// SOURCE is read through the compiler's own line reader, line head, string
// token and escape decoding, so a finding always speaks of what the compiler
// makes of a line. Findings go to standard error as "FILE:LINE: error: ..." or
// "FILE:LINE: warning: ...", one line each ending in LF, the form compilers
// use, so editors and CI jump to the line; the summary (and, with a
// REFERENCE, the statistics per table) goes to standard output in CR LF lines
// like every other langtool output.
#pragma once

#include <cstdint>
#include <span>

#include "format.h"

inline constexpr uint16_t kCheckMaxDirectives = 128;  // a 255-character line holds at most 127

// One '%' directive of a string as the board's formatter reads it.
struct CheckDirective {
  const char* at = "";  // the '%'
  uint16_t length = 0;  // up to and with its letter (to the end when the string ends inside it)
  FormatDirective parts{};
  FormatConversion conversion = FormatConversion::kNone;
};

// What the arguments of a directive sequence are taken as: conversions that
// take the same argument compare equal, whatever their flags and width.
enum class CheckArgument : uint8_t { kNone, kNumber, kLongNumber, kCharacter, kText };
CheckArgument check_argument(const CheckDirective& d);
// True when the two conversions lay their field out alike (flags, width, and
// for numbers the base), looking only at the parts the formatter uses.
bool check_same_layout(const CheckDirective& a, const CheckDirective& b);

// The directives of a decoded string, in order, cut to what out holds;
// returns how many were stored. "%%" is one of them, of no conversion.
uint16_t check_directives(const char* text, std::span<CheckDirective> out);

// Runs the command on the words behind "check"; returns the exit status:
// 0 no error, 1 an error (with --strict any finding), 2 a command line not
// understood or a file that cannot be read.
int check_main(int count, char** words);
