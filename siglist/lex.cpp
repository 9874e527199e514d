// How the lexing lister works: a small state machine over the bytes, in one
// of six modes (code, directive line, string, character constant, line
// comment, block comment), with one pending byte (a '/', a '*' in a comment
// or a backslash) whose meaning the next byte settles. Only code counts
// marks; a literal or comment opened in a directive line goes back to it.
// Every mode counts lines at LF, so each mark knows its line.
//
// The scan loop takes the default mode's short cut: each mode has a set of
// bytes that can change something (its own marks, LF and Ctrl-Z; in code also
// a letter while a head may start, and any non-blank while a '#' may open a
// directive), and the bytes outside it are only echoed, or skipped, in a
// tight loop. The byte after a pending one always takes the full rules.
//
// Warnings name lines. The first closing mark with nothing open is kept; for
// the opening marks, a ring of kLexOpenLevels entries keeps the line of the
// last mark to reach each depth, so the innermost one still open at the end
// is known without a stack that grows.
#include "lex.h"

#include <array>

#include "format.h"
#include "listing.h"
#include "text.h"

namespace {

// Why a byte may need the full rules; each mode stops at some of these.
constexpr uint8_t kAlways = 1;          // LF and Ctrl-Z, in every mode
constexpr uint8_t kCodeMark = 2;        // { } ( ) / " ' backslash
constexpr uint8_t kHeadStart = 4;       // letters and '_', while a head may start
constexpr uint8_t kNonBlank = 8;        // anything but blanks, while a '#' may open a directive
constexpr uint8_t kLiteralMark = 16;    // " ' backslash: strings, character constants, line comments
constexpr uint8_t kBlockMark = 32;      // *
constexpr uint8_t kDirectiveMark = 64;  // " ' / backslash

constexpr bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
constexpr bool starts_head(int c) { return is_alpha(c) || c == '_'; }

constexpr void mark(std::array<uint8_t, 256>& classes, const char* bytes, uint8_t bit) {
  for (; *bytes != 0; ++bytes) classes[static_cast<uint8_t>(*bytes)] |= bit;
}

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (starts_head(c)) classes[static_cast<size_t>(c)] |= kHeadStart;
    if (!is_blank(c) && c != '\n') classes[static_cast<size_t>(c)] |= kNonBlank;
  }
  classes['\n'] |= kAlways;
  classes[kListerEndOfText] |= kAlways;
  mark(classes, "{}()/\"'\\", kCodeMark);
  mark(classes, "\"'\\", kLiteralMark);
  mark(classes, "*", kBlockMark);
  mark(classes, "\"'/\\", kDirectiveMark);
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = make_classes();
constexpr bool has(uint8_t c, uint8_t bit) { return (kClasses[c] & bit) != 0; }
static_assert(has('{', kCodeMark) && has('\\', kLiteralMark) && has('*', kBlockMark) && !has('#', kCodeMark));
static_assert(has('_', kHeadStart) && !has('7', kHeadStart) && !has(0xE9, kHeadStart));
static_assert(has('#', kNonBlank) && !has('\t', kNonBlank) && !has('\n', kNonBlank));
static_assert(has(kListerEndOfText, kAlways) && has('\n', kAlways));

// The stops of each mode, in LexMode order. A quote or backslash stops a
// literal or line comment of either kind; the rules pass over the ones that
// mean nothing there.
constexpr std::array<uint8_t, 6> kModeStops = {
    kAlways | kCodeMark,    kAlways | kDirectiveMark, kAlways | kLiteralMark,
    kAlways | kLiteralMark, kAlways | kLiteralMark,   kAlways | kBlockMark,
};
static_assert(kModeStops[static_cast<size_t>(LexMode::kBlockComment)] == (kAlways | kBlockMark));

uint8_t stop_mask(const LexState& s) {
  uint8_t stops = kModeStops[static_cast<size_t>(s.mode)];
  if (s.mode == LexMode::kCode) {
    if (s.line_start) stops |= kNonBlank;
    if (!s.echoing && s.braces.depth == 0) stops |= kHeadStart;
  }
  return stops;
}

// Reads on through bytes outside `stops`, echoing them when `echo` is set (an
// echo changes only under the full rules), up to one inside (left in c);
// false at the end of the input. Each caller passes a constant `echo`, so
// the test leaves the per-byte work.
[[gnu::always_inline]] inline bool read_to_stop(const LexState& s, uint8_t stops, uint8_t& c, bool echo) {
  while (file_read(s.slot, &c, 1) != 0) {
    if ((kClasses[c] & stops) != 0) return true;
    if (echo) con_putc(c);
  }
  return false;
}

// The same for code in the middle of a line, which is most of a file: a
// newline is dealt with here (counted, echoed, and the blanks behind it
// passed), and the first other byte of the next line stops only when it is a
// stop anyway or a '#', with s.line_start then set for the full rules.
[[gnu::always_inline]] inline bool read_code(LexState& s, uint8_t stops, uint8_t& c, bool echo) {
  for (;;) {
    if (!read_to_stop(s, stops, c, echo)) return false;
    if (c != '\n') return true;
    do {  // a newline, and each empty line after it: pass the blanks behind it
      ++s.line;
      if (echo) con_putc(c);
      if (!read_to_stop(s, stops | kNonBlank, c, echo)) {
        s.line_start = true;
        return false;
      }
    } while (c == '\n');
    if ((kClasses[c] & stops) != 0 || c == '#') {
      s.line_start = true;
      return true;
    }
    if (echo) con_putc(c);  // an ordinary first byte: the line is under way
  }
}

// The next byte that needs the full rules, from whichever loop fits the state.
[[gnu::always_inline]] inline bool read_next(LexState& s, uint8_t& c) {
  if (s.pending != LexPending::kNone) return file_read(s.slot, &c, 1) != 0;  // it settles the next byte
  const uint8_t stops = stop_mask(s);
  if (s.mode == LexMode::kCode) {
    return s.echoing ? read_code(s, stops, c, true) : read_code(s, stops, c, false);
  }
  return s.echoing ? read_to_stop(s, stops, c, true) : read_to_stop(s, stops, c, false);
}

void put_break() {
  for (const char* p = kListerBreak; *p != 0; ++p) con_putc(*p);
}

void open_mark(LexCount& count, uint32_t line) {
  ++count.depth;
  if (count.depth == 1) count.outer_open = line;
  count.open[count.depth % kLexOpenLevels] = LexOpen{.depth = count.depth, .line = line};
}

void close_mark(LexCount& count, uint32_t line) {
  if (count.depth == 0) {  // nothing to close: noted, and passed over
    if (count.first_unmatched == 0) count.first_unmatched = line;
    return;
  }
  --count.depth;
}

// A newline that no backslash continues ends a literal, a line comment and a
// directive alike: code again, at the start of a line.
void end_line(LexState& s) {
  s.mode = LexMode::kCode;
  s.line_start = true;
}

void take_code(LexState& s, uint8_t c) {
  switch (c) {
    case '{':
      if (s.echoing) {  // the head ends here; its '{' is not shown
        put_break();
        s.echoing = false;
      }
      open_mark(s.braces, s.line);
      break;
    case '}':
      close_mark(s.braces, s.line);
      break;
    case '(':
      open_mark(s.parens, s.line);
      break;
    case ')':
      close_mark(s.parens, s.line);
      break;
    case '"':
    case '\'':
      s.outer = LexMode::kCode;
      s.mode = c == '"' ? LexMode::kString : LexMode::kChar;
      break;
    case '/':
      s.pending = LexPending::kSlash;
      return;  // a comment keeps the line start, a division does not
    case '\\':
      s.pending = LexPending::kBackslash;
      return;  // a backslash-newline joins the lines
    case '\n':
      s.line_start = true;
      return;
    case '#':
      if (!s.line_start) break;
      s.mode = LexMode::kDirective;
      if (!s.echoing && s.braces.depth == 0) s.echoing = true;  // listed with its '#'
      break;
    default:
      if (is_blank(c)) return;
      if (starts_head(c) && !s.echoing && s.braces.depth == 0) s.echoing = true;
      break;
  }
  s.line_start = false;
}

void take_directive(LexState& s, uint8_t c) {
  switch (c) {
    case '"':
    case '\'':
      s.outer = LexMode::kDirective;
      s.mode = c == '"' ? LexMode::kString : LexMode::kChar;
      break;
    case '/':
      s.pending = LexPending::kSlash;
      break;
    case '\\':
      s.pending = LexPending::kBackslash;
      break;
    case '\n':
      end_line(s);
      break;
    default:
      break;
  }
}

void take_literal(LexState& s, uint8_t c, uint8_t quote) {
  if (c == '\\') s.pending = LexPending::kBackslash;
  if (c == quote) s.mode = s.outer;
  if (c == '\n') end_line(s);  // unterminated: a compiler ends it here too
}

// Settles a pending byte; true when c is used up by it.
bool settle_pending(LexState& s, uint8_t c) {
  const LexPending pending = s.pending;
  if (pending == LexPending::kBackslash && c == '\r') return true;  // backslash CR LF joins lines too
  s.pending = LexPending::kNone;
  switch (pending) {
    case LexPending::kSlash:
      if (c == '*' || c == '/') {
        s.outer = s.mode;
        s.mode = c == '*' ? LexMode::kBlockComment : LexMode::kLineComment;
        s.comment_line = s.line;
        return true;
      }
      if (s.mode == LexMode::kCode) s.line_start = false;  // the '/' was a division
      return false;
    case LexPending::kStar:
      if (c != '/') return false;
      s.mode = s.outer;
      return true;
    case LexPending::kBackslash:
      if (c == '\n' || s.mode == LexMode::kString || s.mode == LexMode::kChar) return true;
      if (s.mode == LexMode::kCode) s.line_start = false;  // a stray backslash
      return false;
    case LexPending::kNone:
      break;
  }
  return false;
}

void take(LexState& s, uint8_t c) {
  if (s.pending != LexPending::kNone && settle_pending(s, c)) return;
  switch (s.mode) {
    case LexMode::kCode:
      take_code(s, c);
      break;
    case LexMode::kDirective:
      take_directive(s, c);
      break;
    case LexMode::kString:
      take_literal(s, c, '"');
      break;
    case LexMode::kChar:
      take_literal(s, c, '\'');
      break;
    case LexMode::kLineComment:
      if (c == '\\') s.pending = LexPending::kBackslash;
      if (c == '\n') end_line(s);
      break;
    case LexMode::kBlockComment:
      if (c == '*') s.pending = LexPending::kStar;
      break;
  }
}

}  // namespace

void lex_step(LexState& s, uint8_t c) {
  if (c == '\n') ++s.line;
  take(s, c);
  if (s.echoing) con_putc(c);  // the byte that starts a head is shown, the '{' that ends it is not
}

void lex_scan(LexState& state) {
  LexState s = state;  // a local copy the compiler can keep in registers
  uint8_t c = 0;
  while (read_next(s, c) && c != kListerEndOfText) lex_step(s, c);  // Ctrl-Z: rest ignored
  state = s;
}

uint32_t lex_blame_line(const LexCount& count) {
  if (count.first_unmatched != 0) return count.first_unmatched;
  if (count.depth == 0) return 0;
  const LexOpen& innermost = count.open[count.depth % kLexOpenLevels];
  return innermost.depth == count.depth ? innermost.line : count.outer_open;
}

void lex_finish(const LexState& s) {
  con_print(kListerBreak);
  if (const uint32_t line = lex_blame_line(s.braces); line != 0) {
    con_print("Unbalanced brackets (line %lU)\r\n", line);
  }
  if (const uint32_t line = lex_blame_line(s.parens); line != 0) {
    con_print("Unbalanced parenthesis (line %lU)\r\n", line);
  }
  if (s.mode == LexMode::kBlockComment) con_print("Unbalanced comments (line %lU)\r\n", s.comment_line);
}
