// The lexing lister (siglist --lex): the same listing as the prototype's, a
// head of text at the top level in front of each opening brace, over C read
// the way a compiler's lexer reads it before preprocessing.
//
// A backslash-newline is taken out before anything else, wherever it stands
// (inside "/*", "*/", "//" and a directive's name too), as a compiler's
// second phase of translation does. String literals, character constants
// and comments of both kinds hold no marks; a block comment ends at the first
// "*/" (comments do not nest). A preprocessor line (a '#' first on its line
// after blanks and comments) runs to the first newline that no backslash
// continues; its braces and parentheses do not count, and at the top level it
// is listed whole, '#' included. Listing starts with the file's first head. A
// closing mark with nothing open is noted and passed over, so it does not
// hold back the heads behind it. Ctrl-Z ends the input, as in the default
// mode, and a literal ends at the end of its line, as a compiler ends an
// unterminated one.
//
// Conditional code: each branch of an #if/#ifdef/#ifndef group starts from
// the balance the group opened at, and behind its #endif the balance is the
// one its first counting branch left (a warning names the #if when another
// branch left a different one). A branch under "#if 0" or "#ifdef
// __cplusplus" (also "#if defined(__cplusplus)" and "#elif" alike) counts
// nothing and lists nothing: a C compiler never reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "file_table.h"

enum class LexMode : uint8_t { kCode, kDirective, kString, kChar, kLineComment, kBlockComment };

// A byte that changes the meaning of the next one.
enum class LexPending : uint8_t { kNone, kSlash, kStar, kBackslash };

// A backslash read but not yet taken: the next bytes may make it a line splice.
enum class LexSplice : uint8_t { kNone, kBackslash, kBackslashCr };

inline constexpr uint32_t kLexOpenLevels = 64;  // lines of opening marks kept, one per depth modulo this
inline constexpr uint16_t kLexGroups = 64;      // nested conditional groups followed; deeper ones are text
inline constexpr uint16_t kLexDirectiveBytes = 1024;  // of a directive line kept, comments out, blanks folded

struct LexOpen {
  uint32_t depth = 0;  // the depth this opening mark reached
  uint32_t line = 0;   // its line
};

// One pair of marks, { } or ( ). Depths are 32-bit and never below 0: they
// change by one a byte, so they cannot wrap on an input under 4 GiB.
struct LexCount {
  uint32_t depth = 0;
  uint32_t first_unmatched = 0;  // line of the first closing mark with nothing open; 0: none
  uint32_t outer_open = 0;       // line of the opening mark that last took the depth from 0 to 1
  std::array<LexOpen, kLexOpenLevels> open{};  // the last opening mark to reach each depth
};

// One open conditional group.
struct LexGroup {
  uint32_t if_line = 0;
  uint32_t brace_entry = 0;  // the depths the group opened at: each branch starts from them
  uint32_t paren_entry = 0;
  uint32_t brace_first = 0;  // the depths the first counting branch left
  uint32_t paren_first = 0;
  bool counted = false;     // a counting branch has ended
  bool disagree = false;    // a later counting branch left other depths
  bool dead = false;        // the branch now read counts nothing
  bool outer_dead = false;  // the whole group sits in a branch that counts nothing
};

// What the scanner tells a sink of its own (the prototype writer) instead of
// echoing to the console.
enum class LexByte : uint8_t { kCode, kLiteral, kComment, kDirective };
enum class LexEvent : uint8_t { kIf, kElse, kEndif };
struct LexSink {
  // A byte of a head, spliced lines already joined, with what it is part of.
  void (*put)(uint8_t c, LexByte kind, uint32_t line) = nullptr;
  // A run of bytes of one kind, from `line` on, none of them a mark of the
  // scanner's but for the brackets and newlines of code, which the sink
  // counts itself.
  void (*put_run)(const uint8_t* bytes, size_t count, LexByte kind, uint32_t line) = nullptr;
  void (*head_end)(uint32_t line) = nullptr;  // the '{' that ends a head
  // A conditional line of a group the scanner follows (#elif comes as kElse),
  // its text with comments out and blanks folded.
  void (*group)(LexEvent event, const char* text, uint32_t line) = nullptr;
};

// The whole state of one listing: fixed, nothing taken while scanning.
struct LexState {
  int16_t slot = kNoSlot;
  const uint8_t* at = nullptr;    // the next byte of the slot's window
  const uint8_t* end = nullptr;   // the window's end
  const char* name = "";          // the file, for warnings
  const LexSink* sink = nullptr;  // null: echo to the console
  LexMode mode = LexMode::kCode;
  LexMode outer = LexMode::kCode;  // where a literal or comment goes back to: code or a directive
  LexPending pending = LexPending::kNone;
  LexSplice splice = LexSplice::kNone;
  bool line_start = true;       // only blanks and comments since the line began: a '#' opens a directive
  bool echoing = false;         // input bytes are being copied to the console
  bool dead = false;            // in a branch that counts nothing
  bool shadow = false;          // in a later branch of a group: its marks move depths but name no line
  bool last_cr = false;         // the byte last read was a CR (kept from a directive's '#' on)
  bool cr_before = false;       // the byte before the one now taken was a CR
  uint32_t line = 1;            // of the byte being read, counting LF
  uint32_t comment_line = 0;    // where the block comment now open began
  uint32_t slash_line = 0;      // where the pending '/' stood
  uint32_t directive_line = 0;  // where the directive line now read began
  LexCount braces;
  LexCount parens;
  uint16_t group_depth = 0;    // groups in `groups`
  uint32_t groups_beyond = 0;  // nested deeper than kLexGroups: their lines are passed over
  std::array<LexGroup, kLexGroups> groups{};
  uint16_t directive_length = 0;
  bool directive_cut = false;  // the directive was longer than kLexDirectiveBytes
  std::array<char, kLexDirectiveBytes + 1> directive{};
};

// Reads state.slot to its end or to the first Ctrl-Z, echoing each head.
void lex_scan(LexState& state);

// One byte through the rules (lex_scan's fast path skips the bytes that
// cannot change anything). Its echo is gathered (echo.h) until lex_end.
void lex_step(LexState& state, uint8_t c);

// The end of the input: a directive line the input ended in is taken, and
// the echo gathered goes out.
void lex_end(LexState& state);

// The line a warning names for one pair of marks: the first closing mark that
// had nothing to close, else the innermost opening mark left open (the
// outermost one when more than kLexOpenLevels - 1 levels were opened inside
// it since); 0 when the pair balances.
uint32_t lex_blame_line(const LexCount& count);

// The closing break on the console (unless a sink takes the heads), then one
// warning on standard error, "NAME:LINE: warning: ...", for each pair that
// did not balance, a block comment left open and each group left open.
void lex_finish(const LexState& state);

// A file name as siglist shows it, on standard error or output: control
// bytes as \xNN, so that no name can drive the terminal.
void lex_name(const char* name, bool to_error);

// One warning line on standard error: "NAME:LINE: warning: TEXT".
void lex_warn(const char* name, uint32_t line, const char* text);

// --- Private: shared by lex.cpp and lex_group.cpp, not for callers ---------

// The first byte in [at, end) that is one of the set `stops` (bits of the
// scanner's byte classes; any set, the modes' own sixteen bytes a test), or
// `end`; and whether byte c is one of the set.
const uint8_t* lex_skip_plain(const uint8_t* at, const uint8_t* end, uint8_t stops);
bool lex_stops_at(uint8_t c, uint8_t stops);

// Whether a letter or a '#' may start a head now.
bool lex_may_start_head(const LexState& state);
// A head ends: the break on the console, or the sink told; echoing stops.
void lex_end_head(LexState& state);
// A whole directive line has been read (its text in state.directive): a
// conditional one moves the groups.
void lex_end_directive(LexState& state);
