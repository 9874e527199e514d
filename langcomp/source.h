// The language source syntax, shared by the compiler's passes and the
// companion tool, so that both always agree on what a line means.
//
// Source lines: optional delimiters (space, comma, TAB), a first token whose
// first character is the table letter and whose digits from the token's third
// character on are the string ID (SM12, CM5, NM100), then the string: quoted
// ("a, b" up to a double quote not directly behind a backslash) or bare (up to
// a delimiter). Lines whose first character is ';' are comments. The line
// reader cuts a line at 255 characters; the rest is read as a line of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "table_format.h"

inline constexpr uint16_t kLineChars = 255;                // the line reader cuts longer lines
inline constexpr uint16_t kLineBytes = kLineChars + 1;     // a line and its terminator
inline constexpr const char kSourceDelimiters[] = " ,\t";  // set_delimiters() this before reading a source

// The head of a source line: its table letter, its string ID and where its
// string begins.
// All zero by default, so that records holding one can sit in zero-filled
// storage; read_line_head sets every field.
struct LineId {
  char letter = 0;               // table letter, upper-cased
  uint16_t id = 0;               // string ID, valid when in_range
  bool in_range = false;         // decimal value below kMaxStringIds, however many digits
  const char* string = nullptr;  // where the string begins
};
LineId read_line_head(const char* line);  // line as next_source_line gives it

// 1 with the next line that is neither blank nor a comment in dst (leading
// delimiters kept); 0 at the end of the source.
int16_t next_source_line(int16_t slot, std::span<char> dst);

// One read of the line reader, blank and comment lines included. A line
// longer than dst holds comes in pieces: `filled` says the read stopped
// because dst was full, so the next piece goes on with the same line of the
// file (for a line of exactly 255 characters that piece is empty).
struct SourcePiece {
  bool got = false;     // false at the end of the source
  bool filled = false;  // dst was filled before the line ended
};
SourcePiece read_source_piece(int16_t slot, std::span<char> dst);
bool is_source_line(const char* line);  // neither blank nor a comment: what next_source_line hands on

// The string at `at` (just behind the first token and its delimiters): quotes
// removed, backslashes kept, terminated; cut to what dst holds.
void copy_string_token(std::span<char> dst, const char* at);

// Where the string at `at` ends: at its closing quote (quoted), at the
// delimiter or terminator behind it (bare), or at the line's terminator when a
// quoted string has no closing quote (then *end is '\0').
const char* string_token_end(const char* at);

// copy_string_token and then decode_escapes in place, in one pass over the
// line: the same text in dst (raw characters cut to what dst holds, then
// decoded). Returns its length.
uint16_t take_string_token(std::span<char> dst, const char* at);

// Backslash escapes decoded (\b \t \n \r, octal runs, any other character as
// itself; a zero byte is dropped). dst and src may be the same place: the
// decoded text is never longer than its source.
void decode_escapes(std::span<char> dst, const char* src);

// Every line of a source as the line reader takes it, blank lines and
// comments included, with the number of the file line it stands on, for
// tools that keep a source's layout or name its lines. A file line longer
// than the buffer comes in pieces that share its number; `continued` marks
// each piece after the first (for a line of exactly 255 characters that
// piece is empty).
struct NumberedLines {
  int16_t slot = -1;
  uint32_t number = 0;     // file line of the last piece read, counted from 1
  bool continued = false;  // the last piece goes on with the file line of the one before it
  bool filled = false;     // the last piece filled its buffer: the next one goes on with its file line
};
int16_t read_numbered_line(NumberedLines& lines, std::span<char> dst);  // 1 with a piece, 0 at the end

enum class SourceLineKind : uint8_t {
  kBlank,    // nothing but delimiters
  kComment,  // its first character after the delimiters is ';'
  kString,   // any other: what next_source_line hands on
};
SourceLineKind source_line_kind(const char* line);

// Where a language name is cut to the base of its files (BASE.LXT, .SLN,
// .CLN, .LOG): at the first '.' of its file-name part, so a dot in a
// directory name ("langs.v2/english") stays. Returns the base's length.
size_t language_base_length(const char* name);

// Writing a string back as a source writes it (the inverse of
// copy_string_token and decode_escapes). How a string is written: The first form is the one to read; the
// others are shorter tries for a string whose line would be too long: control bytes that survive a line read
// left as they are, the closing quote left off (the string then runs to the end of the line), and a bare
// string, which saves the quote where the text holds no space, comma or TAB.
struct StringForm {
  bool quoted = true;
  bool closed = true;         // the closing quote is written
  bool raw_controls = false;  // control bytes go out as they are where the line reader keeps them
};
inline constexpr std::array<StringForm, 4> kStringForms{{
    {true, true, false},
    {true, true, true},
    {true, false, true},
    {false, false, true},
}};
inline constexpr int32_t kEncodeNoFit = -1;

// The string in the given form, with escapes for what the line reader or the
// escape decoder would change. Returns the characters stored (a terminator
// follows), or kEncodeNoFit when they would not fit in out before its terminator.
int32_t encode_string(std::span<char> out, const char* text, const StringForm& form);
