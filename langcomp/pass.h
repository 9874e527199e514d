// The table compilation pass: one read of the language source that collects
// the strings of one table (S for NAME.SLN, C for NAME.CLN; N lines go into
// both) and hands them to the string table file writer.
//
// Source lines: optional delimiters (space, comma, TAB), a first token whose
// first character is the table letter and whose digits from the line's third
// character on are the string ID (SM12, CM5, NM100), then the string: quoted
// ("a, b" up to a double quote not directly behind a backslash) or bare (up to
// a delimiter). Lines whose first character is ';' are comments.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "table_file.h"

inline constexpr uint16_t kLineBytes = 256;  // 255 characters and the terminator

// The pass's own fixed storage; nothing is taken from memory while it runs.
struct Pass {
  char letter = 'S';     // table letter of the running pass; names the IDs in the reports
  uint16_t size = 0;     // S: bytes in the string block
  uint16_t highest = 0;  // H: highest ID entered
  bool failed = false;
  std::array<bool, kMaxStringIds> has_string{};  // entry 0 is also the first string's position
  std::array<char, kLineBytes> line{};
  std::array<char, kLineBytes> text{};  // one string, taken and decoded before it is stored
};
extern Pass g_pass;
void pass_reset();  // back to the process-start state (tests)

// Compiles the table of `letter` (S or C) from the run's source into
// BASE.SLN or BASE.CLN. False when the pass stopped with "I give up!".
// Ends the run with status 1 when the output file cannot be created.
[[nodiscard]] bool compile_table(char letter);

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
