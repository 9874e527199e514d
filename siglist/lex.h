// The lexing lister (siglist --lex): the same listing as the prototype's, a
// head of text at the top level in front of each opening brace, over C read
// the way a compiler's lexer reads it before preprocessing.
//
// String literals, character constants (escapes and backslash-newline
// included) and comments of both kinds hold no marks; a block comment ends at
// the first "*/" (comments do not nest). A preprocessor line (a '#' first on
// its line after blanks and comments) runs to the first newline that no
// backslash continues; its braces and parentheses do not count, and at the
// top level it is listed whole, '#' included. Listing starts with the file's
// first head. A closing mark with nothing open is noted and passed over, so
// it does not hold back the heads behind it. Ctrl-Z ends the input, as in the
// default mode, and a literal ends at the end of its line, as a compiler ends
// an unterminated one.
#pragma once

#include <array>
#include <cstdint>

#include "file_table.h"

enum class LexMode : uint8_t { kCode, kDirective, kString, kChar, kLineComment, kBlockComment };

// A byte that changes the meaning of the next one.
enum class LexPending : uint8_t { kNone, kSlash, kStar, kBackslash };

inline constexpr uint32_t kLexOpenLevels = 64;  // lines of opening marks kept, one per depth modulo this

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

// The whole state of one listing: fixed, nothing taken while scanning.
struct LexState {
  int16_t slot = kNoSlot;
  LexMode mode = LexMode::kCode;
  LexMode outer = LexMode::kCode;  // where a literal or comment goes back to: code or a directive
  LexPending pending = LexPending::kNone;
  bool line_start = true;     // only blanks and comments since the line began: a '#' opens a directive
  bool echoing = false;       // input bytes are being copied to the console
  uint32_t line = 1;          // of the byte being read, counting LF
  uint32_t comment_line = 0;  // where the block comment now open began
  LexCount braces;
  LexCount parens;
};

// Reads state.slot to its end or to the first Ctrl-Z, echoing each head.
void lex_scan(LexState& state);

// One byte through the rules (lex_scan's fast path skips the bytes that
// cannot change anything).
void lex_step(LexState& state, uint8_t c);

// The line a warning names for one pair of marks: the first closing mark that
// had nothing to close, else the innermost opening mark left open (the
// outermost one when more than kLexOpenLevels - 1 levels were opened inside
// it since); 0 when the pair balances.
uint32_t lex_blame_line(const LexCount& count);

// The closing break and one warning, with its line, for each pair that did
// not balance and for a block comment left open.
void lex_finish(const LexState& state);
