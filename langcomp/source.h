// The language source syntax, shared by the compiler's passes and the
// companion tool, so that both always agree on what a line means.
//
// Source lines: optional delimiters (space, comma, TAB), a first token whose
// first character is the table letter and whose digits from the line's third
// character on are the string ID (SM12, CM5, NM100), then the string: quoted
// ("a, b" up to a double quote not directly behind a backslash) or bare (up to
// a delimiter). Lines whose first character is ';' are comments. The line
// reader cuts a line at 255 characters; the rest is read as a line of its own.
#pragma once

#include <cstdint>
#include <span>

#include "table_format.h"

inline constexpr uint16_t kLineBytes = 256;                // 255 characters and the terminator
inline constexpr const char kSourceDelimiters[] = " ,\t";  // set_delimiters() this before reading a source

// The head of a source line: its table letter, its string ID and where its
// string begins.
struct LineId {
  char letter = 0;          // table letter, upper-cased
  uint16_t id = 0;          // string ID, valid when in_range
  bool in_range = true;     // decimal value below kMaxStringIds, however many digits
  const char* string = "";  // where the string begins
};
LineId read_line_head(const char* line);  // line as next_source_line gives it

// 1 with the next line that is neither blank nor a comment in dst (leading
// delimiters kept); 0 at the end of the source.
int16_t next_source_line(int16_t slot, std::span<char> dst);

// The string at `at` (just behind the first token and its delimiters): quotes
// removed, backslashes kept, terminated; cut to what dst holds.
void copy_string_token(std::span<char> dst, const char* at);

// Backslash escapes decoded (\b \t \n \r, octal runs, any other character as
// itself; a zero byte is dropped). dst and src may be the same place: the
// decoded text is never longer than its source.
void decode_escapes(std::span<char> dst, const char* src);
