// How the lexing lister works: a small state machine over the bytes, in one
// of six modes (code, directive line, string, character constant, line
// comment, block comment), with one pending byte (a '/', a '*' in a comment
// or a backslash in a literal) whose meaning the next byte settles. In
// front of it, a backslash is held until the next byte shows whether it
// splices two lines; a splice leaves every other state as it was, so it may
// stand anywhere, even between the two bytes of a comment mark. Only code
// counts marks; a literal or comment opened in a directive line goes back to
// it. Every mode counts lines at LF, so each mark knows its line.
//
// The scan loop takes the default mode's short cut: each mode has a set of
// bytes that can change something (its own marks, LF, Ctrl-Z and the
// backslash; in code also a letter while a head may start, and any non-blank
// while a '#' may open a directive), and the bytes outside it are only
// echoed, or skipped, in a tight loop. The byte after a pending one always
// takes the full rules, and so does every byte of a directive line, whose
// text is kept to tell its kind.
//
// Warnings name lines. The first closing mark with nothing open is kept; for
// the opening marks, a ring of kLexOpenLevels entries keeps the line of the
// last mark to reach each depth, so the innermost one still open at the end
// is known without a stack that grows. Conditional groups sit on a fixed
// stack of kLexGroups; each remembers the depths it opened at and the ones
// its first counting branch left.
#include "lex.h"

#include <array>
#include <bit>
#include <string_view>

#include "byte_block.h"
#include "echo.h"
#include "format.h"
#include "listing.h"
#include "text.h"

bool lex_may_start_head(const LexState& s) { return !s.echoing && !s.dead && s.braces.depth == 0; }

// A head ends: the break on the console, or the sink told.
void lex_end_head(LexState& s) {
  if (s.sink == nullptr) {
    for (const char* p = kListerBreak; *p != 0; ++p) echo_byte(static_cast<uint8_t>(*p));
  } else {
    s.sink->head_end(s.line);
  }
  s.echoing = false;
}

namespace {

// Why a byte may need the full rules; each mode stops at some of these.
constexpr uint8_t kAlways = 1;          // LF and Ctrl-Z, in every mode
constexpr uint8_t kCodeMark = 2;        // { } ( ) / " ' backslash
constexpr uint8_t kHeadStart = 4;       // letters and '_', while a head may start
constexpr uint8_t kNonBlank = 8;        // anything but blanks, while a '#' may open a directive
constexpr uint8_t kLiteralMark = 16;    // " ' backslash: strings, character constants, line comments
constexpr uint8_t kBlockMark = 32;      // *
constexpr uint8_t kDirectiveMark = 64;  // " ' / backslash
constexpr uint8_t kAny = 128;           // every byte: a directive line is kept whole

constexpr bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
constexpr bool starts_head(int c) { return is_alpha(c) || c == '_'; }

constexpr void mark(std::array<uint8_t, 256>& classes, const char* bytes, uint8_t bit) {
  for (; *bytes != 0; ++bytes) classes[static_cast<uint8_t>(*bytes)] |= bit;
}

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    classes[static_cast<size_t>(c)] |= kAny;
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
static_assert(has(kListerEndOfText, kAlways) && has('\n', kAlways) && has(' ', kAny) && has(0, kAny));

// The stops of each mode, in LexMode order. A quote or backslash stops a
// literal or line comment of either kind; the rules pass over the ones that
// mean nothing there. In a block comment only a '*' matters: a splice counts
// only between its '*' and '/', and the byte after a '*' is read alone.
constexpr std::array<uint8_t, 6> kModeStops = {
    kAlways | kCodeMark,    kAlways | kDirectiveMark, kAlways | kLiteralMark,
    kAlways | kLiteralMark, kAlways | kLiteralMark,   kAlways | kBlockMark,
};
static_assert(kModeStops[static_cast<size_t>(LexMode::kBlockComment)] == (kAlways | kBlockMark));

uint8_t stop_mask(const LexState& s) {
  const bool literal = s.mode == LexMode::kString || s.mode == LexMode::kChar;
  if (literal && s.outer == LexMode::kDirective) return kAny;  // a directive's literal is kept with its text
  uint8_t stops = kModeStops[static_cast<size_t>(s.mode)];
  if (s.mode == LexMode::kCode) {
    if (s.line_start) stops |= kNonBlank;
    if (lex_may_start_head(s)) stops |= kHeadStart;
  }
  return stops;
}

// What a byte read in `mode` is part of, for a sink.
LexByte kind_of(LexMode mode, LexMode outer) {
  switch (mode) {
    case LexMode::kCode:
      return LexByte::kCode;
    case LexMode::kDirective:
      return LexByte::kDirective;
    case LexMode::kString:
    case LexMode::kChar:
      return outer == LexMode::kDirective ? LexByte::kDirective : LexByte::kLiteral;
    case LexMode::kLineComment:
    case LexMode::kBlockComment:
      break;
  }
  return LexByte::kComment;
}

// A byte that moved the scanner from one mode to another belongs to the
// stronger of the two: a comment mark to the comment, a quote to its literal.
LexByte kind_between(LexByte a, LexByte b) {
  for (const LexByte k : {LexByte::kComment, LexByte::kDirective, LexByte::kLiteral}) {
    if (a == k || b == k) return k;
  }
  return LexByte::kCode;
}

// Where the fast loops send the bytes they pass: nowhere, the console, the sink.
enum class Echo : uint8_t { kNone, kConsole, kSink };

template <Echo echo>
[[gnu::always_inline]] inline void echo_byte(const LexState& s, uint8_t c) {
  if constexpr (echo == Echo::kConsole) ::echo_byte(c);
  if constexpr (echo == Echo::kSink) s.sink->put(c, kind_of(s.mode, s.outer), s.line);
}

// A run of bytes the rules pass over, echoed in one piece; its first byte
// stands on `line`.
template <Echo echo>
[[gnu::always_inline]] inline void echo_run(const LexState& s, const uint8_t* run, const uint8_t* end,
                                            uint32_t line) {
  if constexpr (echo == Echo::kConsole) {
    (void)line;
    ::echo_run(run, static_cast<size_t>(end - run));
  }
  if constexpr (echo == Echo::kSink) {
    if (run != end) s.sink->put_run(run, static_cast<size_t>(end - run), kind_of(s.mode, s.outer), line);
  }
}
template <Echo echo>
[[gnu::always_inline]] inline void echo_run(const LexState& s, const uint8_t* run, const uint8_t* end) {
  echo_run<echo>(s, run, end, s.line);
}

// The stop sets of the modes, each with a test of sixteen bytes at once. The
// same lists built byte by byte are held against the class table here, for
// every byte value at every place of a block; the unit tests hold the block
// tests themselves against the table.
constexpr uint8_t kCodeStops = kAlways | kCodeMark;
constexpr uint8_t kLiteralStops = kAlways | kLiteralMark;
constexpr uint8_t kBlockStops = kAlways | kBlockMark;
constexpr uint8_t kDirectiveStops = kAlways | kDirectiveMark;

[[gnu::always_inline]] inline uint32_t code_stops(const uint8_t* p) {
  return block_any_of<'\n', kListerEndOfText, '{', '}', '(', ')', '/', '"', '\'', '\\'>(p);
}
[[gnu::always_inline]] inline uint32_t head_stops(const uint8_t* p) {
  return code_stops(p) | block_name_starts(p);
}
// While a '#' may open a directive, every byte but a blank stops (LF too).
[[gnu::always_inline]] inline uint32_t line_start_stops(const uint8_t* p) {
  return ~block_blanks(p) & 0xFFFFu;
}
[[gnu::always_inline]] inline uint32_t literal_stops(const uint8_t* p) {
  return block_any_of<'\n', kListerEndOfText, '"', '\'', '\\'>(p);
}
[[gnu::always_inline]] inline uint32_t comment_stops(const uint8_t* p) {
  return block_any_of<'\n', kListerEndOfText, '*'>(p);
}
[[gnu::always_inline]] inline uint32_t directive_stops(const uint8_t* p) {
  return block_any_of<'\n', kListerEndOfText, '"', '\'', '/', '\\'>(p);
}

constexpr uint32_t code_stops_bytewise(const uint8_t* p) {
  return block_any_of_bytewise<'\n', kListerEndOfText, '{', '}', '(', ')', '/', '"', '\'', '\\'>(p);
}
constexpr uint32_t head_stops_bytewise(const uint8_t* p) {
  return code_stops_bytewise(p) | block_name_starts_bytewise(p);
}
constexpr uint32_t line_start_stops_bytewise(const uint8_t* p) { return ~block_blanks_bytewise(p) & 0xFFFFu; }

// Whether a block test finds exactly the bytes of `stops`.
template <uint32_t (*bytewise)(const uint8_t*)>
constexpr bool finds_exactly(uint8_t stops) {
  for (int c = 0; c < 256; ++c) {
    for (size_t at = 0; at < kByteBlock; ++at) {
      std::array<uint8_t, kByteBlock> block{};
      block.fill(' ');
      block[at] = static_cast<uint8_t>(c);
      const uint32_t want = (kClasses[static_cast<size_t>(c)] & stops) != 0 ? 1u << at : 0;
      if (bytewise(block.data()) != want) return false;
    }
  }
  return true;
}
static_assert(finds_exactly<code_stops_bytewise>(kCodeStops));
static_assert(finds_exactly<head_stops_bytewise>(kCodeStops | kHeadStart));
static_assert(finds_exactly<line_start_stops_bytewise>(kCodeStops | kNonBlank));
static_assert(finds_exactly<line_start_stops_bytewise>(kCodeStops | kNonBlank | kHeadStart));
static_assert(finds_exactly<block_any_of_bytewise<'\n', kListerEndOfText, '"', '\'', '\\'>>(kLiteralStops));
static_assert(finds_exactly<block_any_of_bytewise<'\n', kListerEndOfText, '*'>>(kBlockStops));
static_assert(
    finds_exactly<block_any_of_bytewise<'\n', kListerEndOfText, '"', '\'', '/', '\\'>>(kDirectiveStops));

// The first byte from `at` on that is one of `stops`, or `end`: whole blocks
// through the block test, the last few bytes through the table.
template <uint32_t (*stops_in)(const uint8_t*)>
[[gnu::always_inline]] inline const uint8_t* skip_blocks(const uint8_t* at, const uint8_t* end,
                                                         uint8_t stops) {
  for (; static_cast<size_t>(end - at) >= kByteBlock; at += kByteBlock) {
    if (const uint32_t found = stops_in(at); found != 0) return at + std::countr_zero(found);
  }
  while (at != end && (kClasses[*at] & stops) == 0) ++at;
  return at;
}

// The same for any set: the modes' own through their block tests (code's
// first, the most common), any other a byte at a time.
[[gnu::always_inline]] inline const uint8_t* skip_plain(const uint8_t* at, const uint8_t* end,
                                                        uint8_t stops) {
  if (stops == kCodeStops) return skip_blocks<code_stops>(at, end, stops);
  switch (stops) {
    case kCodeStops | kHeadStart:
      return skip_blocks<head_stops>(at, end, stops);
    case kCodeStops | kNonBlank:
    case kCodeStops | kNonBlank | kHeadStart:
      return skip_blocks<line_start_stops>(at, end, stops);
    case kLiteralStops:
      return skip_blocks<literal_stops>(at, end, stops);
    case kBlockStops:
      return skip_blocks<comment_stops>(at, end, stops);
    case kDirectiveStops:
      return skip_blocks<directive_stops>(at, end, stops);
    default:  // every byte (kAny): none passed
      break;
  }
  while (at != end && (kClasses[*at] & stops) == 0) ++at;
  return at;
}

// The input's window is used up: the next one, false at the end of the input.
bool refill(LexState& s) {
  const FileWindow window = file_window(s.slot);
  s.at = window.bytes;
  s.end = window.bytes + window.count;
  return window.count != 0;
}

// The next byte of the input, false at its end.
[[gnu::always_inline]] inline bool next_byte(LexState& s, uint8_t& c) {
  if (s.at == s.end && !refill(s)) return false;
  c = *s.at++;
  return true;
}

// Reads on through bytes outside `stops`, echoing them when `echo` is set (an
// echo changes only under the full rules), up to one inside (left in c);
// false at the end of the input. Each loop is made for one kind of echo, so
// the choice leaves the per-byte work. The last CR is recorded only where a
// directive's end may follow (`keep_cr`): in code a LF never ends one, and
// the '#' that opens the next goes through lex_step, which records it anew.
template <Echo echo, bool keep_cr = true>
[[gnu::always_inline]] inline bool read_to_stop(LexState& s, uint8_t stops, uint8_t& c) {
  for (;;) {
    if (s.at == s.end && !refill(s)) return false;
    const uint8_t* p = skip_plain(s.at, s.end, stops);
    // a line comment's CR ends the directive it stands in
    if (keep_cr && p != s.at) s.last_cr = p[-1] == '\r';
    echo_run<echo>(s, s.at, p);
    s.at = p;
    if (p != s.end) {
      c = *s.at++;
      return true;
    }
  }
}

void open_mark(LexCount& count, uint32_t line, bool shadow);
void close_mark(LexCount& count, uint32_t line);

// A bracket in code that counts: its pair's depth moved.
[[gnu::always_inline]] inline void count_bracket(LexState& s, uint8_t c) {
  LexCount& count = c == '{' || c == '}' ? s.braces : s.parens;
  if (c == '{' || c == '(') {
    open_mark(count, s.line, s.shadow);
  } else {
    close_mark(count, s.line);
  }
}

// What a reading loop came to: the end of the input, a byte for the full
// rules, or a change of mode it made itself, behind which reading goes on.
enum class Read : uint8_t { kEnd, kByte, kAgain };

// The closing quote of the literal whose opening quote is at `open`, when
// the literal is whole in [open, end) and the full rules would pass its
// bytes over: no newline and no Ctrl-Z, not even behind a backslash (which
// would splice the lines or be left held at the end); a backslash takes the
// byte behind it along, as an escape. Null otherwise.
[[gnu::always_inline]] inline const uint8_t* literal_close(const uint8_t* open, const uint8_t* end) {
  const uint8_t quote = *open;
  for (const uint8_t* p = open + 1; p != end; ++p) {
    const uint8_t c = *p;
    if (c == quote) return p;
    if (c == '\n' || c == kListerEndOfText) return nullptr;
    if (c == '\\' && (++p == end || *p == '\n' || *p == kListerEndOfText)) return nullptr;
  }
  return nullptr;
}

// How code_block left a block.
enum class BlockEnd : uint8_t {
  kPassed,     // every stop in it taken; s.at behind it
  kStop,       // at a stop to take as read_code does
  kLineStart,  // at the first byte of a line that is a stop or a #, s.line_start set
};

// The stops of a whole block of code at s.at (not at a line start, the code
// stops alone) taken in turn from one test: parentheses counted, newlines
// counted with the blanks behind them passed, and the first other byte of a
// line passed when it is no stop and no '#', as read_code would.
[[gnu::always_inline]] inline BlockEnd code_block(LexState& s, bool& new_line) {
  const uint8_t* const block = s.at;
  uint32_t todo = code_stops(block);
  if (todo == 0) {
    s.at = block + kByteBlock;
    return BlockEnd::kPassed;
  }
  const uint32_t newlines = block_any_of<'\n'>(block);
  const uint32_t parens = block_any_of<'(', ')'>(block);
  const uint32_t non_blanks = newlines != 0 ? ~block_blanks(block) & 0xFFFFu : 0;
  while (todo != 0) {
    const auto at = static_cast<uint32_t>(std::countr_zero(todo));
    const uint32_t here = 1u << at;
    const uint32_t up_to_here = here | (here - 1);
    if ((parens & here) != 0) {
      if (!s.dead) count_bracket(s, block[at]);
      todo &= ~here;
      continue;
    }
    if ((newlines & here) == 0) {
      s.at = block + at;
      return BlockEnd::kStop;
    }
    ++s.line;
    const uint32_t later = non_blanks & ~up_to_here;
    if (later == 0) {  // blanks to the block's end: the next block starts the line
      new_line = true;
      s.at = block + kByteBlock;
      return BlockEnd::kPassed;
    }
    const auto first = static_cast<uint32_t>(std::countr_zero(later));
    const uint8_t b = block[first];
    if (b != '\n' && ((kClasses[b] & kCodeStops) != 0 || b == '#')) {
      s.at = block + first;
      s.line_start = true;
      return BlockEnd::kLineStart;
    }
    todo &= b == '\n' ? ~up_to_here : ~((2u << first) - 1);  // an ordinary first byte: the line is under way
  }
  s.at = block + kByteBlock;
  return BlockEnd::kPassed;
}

// The same for code, which is most of a file, in one loop of its own. A
// newline is dealt with here (counted, and the blanks behind it passed), and
// the first other byte of the next line stops only when it is a stop anyway
// or a '#', with s.line_start then set for the full rules. A bracket is
// counted here too, as lex_step would, unless it is the '{' that ends a
// head: it changes no mode and no echo, only the line start and perhaps the
// stops, which are taken again behind it. What is read goes out
// a window's run at a time, newlines and brackets in it.
template <Echo echo>
[[gnu::always_inline]] inline Read read_code(LexState& s, uint8_t stops, uint8_t& c) {
  const uint8_t* run = s.at;  // read since the last echo, from run_line on
  uint32_t run_line = s.line;
  bool new_line = false;  // a newline passed, and only blanks behind it
  for (;;) {
    if (s.at == s.end) {
      echo_run<echo>(s, run, s.at, run_line);
      if (!refill(s)) {
        if (new_line) s.line_start = true;
        return Read::kEnd;
      }
      run = s.at;
      run_line = s.line;
    }
    if (!new_line && stops == kCodeStops && static_cast<size_t>(s.end - s.at) >= kByteBlock) {
      const BlockEnd how = code_block(s, new_line);
      if (how == BlockEnd::kPassed) continue;
      c = *s.at;
    } else {
      s.at = skip_plain(s.at, s.end, new_line ? stops | kNonBlank : stops);
      if (s.at == s.end) continue;
      c = *s.at;
    }
    if (c == '\n') {
      ++s.at;
      ++s.line;
      new_line = true;
      continue;
    }
    if (new_line) {
      new_line = false;
      if ((kClasses[c] & stops) == 0 && c != '#') {
        ++s.at;  // an ordinary first byte: the line is under way
        continue;
      }
      s.line_start = true;
    }
    if (c == '/' && s.end - s.at >= 2 && s.at[1] == '*') {  // a block comment opens, as the rules take it
      if constexpr (echo == Echo::kSink) {
        echo_run<echo>(s, run, s.at, run_line);
        s.sink->put('/', LexByte::kCode, s.line);
        s.sink->put('*', LexByte::kComment, s.line);
      } else {
        echo_run<echo>(s, run, s.at + 2, run_line);
      }
      s.cr_before = s.last_cr;
      s.last_cr = false;
      s.slash_line = s.comment_line = s.line;
      s.outer = LexMode::kCode;
      s.mode = LexMode::kBlockComment;
      s.at += 2;
      return Read::kAgain;
    }
    if (c == '"' || c == '\'') {
      const uint8_t* const close = literal_close(s.at, s.end);
      if (close == nullptr) break;  // not whole in the window, or not plain: the full rules
      if constexpr (echo == Echo::kSink) {
        echo_run<echo>(s, run, s.at, run_line);
        s.sink->put_run(s.at, static_cast<size_t>(close + 1 - s.at), LexByte::kLiteral, s.line);
        run = close + 1;
      }
      s.outer = LexMode::kCode;
      s.line_start = false;
      s.at = close + 1;
      continue;
    }
    const bool bracket = c == '(' || c == ')' || c == '{' || c == '}';
    if (!bracket || (c == '{' && s.echoing)) break;
    if (!s.dead) count_bracket(s, c);
    s.line_start = false;
    ++s.at;
    stops = stop_mask(s);
  }
  echo_run<echo>(s, run, s.at, run_line);
  ++s.at;  // c, for the full rules
  return Read::kByte;
}

// The same in a block comment opened in code, which is prose: a newline is
// counted here, a "*/" in one window ends the comment here, and a '*' is
// passed over when the byte behind it is in the window and neither a
// backslash that may splice it to a '/' nor the Ctrl-Z behind which the
// '*' is left pending.
template <Echo echo>
[[gnu::always_inline]] inline Read read_comment(LexState& s, uint8_t& c) {
  for (;;) {
    if (!read_to_stop<echo, false>(s, kBlockStops, c)) return Read::kEnd;
    if (c == '\n') {
      ++s.line;
    } else if (c == '*' && s.at != s.end && *s.at == '/') {
      echo_byte<echo>(s, c);  // both bytes are the comment's
      echo_byte<echo>(s, *s.at++);
      s.cr_before = s.last_cr = false;
      s.mode = s.outer;
      return Read::kAgain;
    } else if (c != '*' || s.at == s.end || *s.at == '\\' || *s.at == kListerEndOfText) {
      return Read::kByte;
    }
    echo_byte<echo>(s, c);
  }
}

void keep_directive_byte(LexState& s, char c);

// The same in a directive line: the bytes passed over are kept as its text
// (blanks folded), and a CR in front of the stop is remembered for the line's end.
template <Echo echo>
[[gnu::always_inline]] inline bool read_directive(LexState& s, uint8_t stops, uint8_t& c) {
  for (;;) {
    if (s.at == s.end && !refill(s)) return false;
    const uint8_t* p = skip_plain(s.at, s.end, stops);
    for (const uint8_t* q = s.at; q != p; ++q) keep_directive_byte(s, static_cast<char>(*q));
    if (p != s.at) s.last_cr = p[-1] == '\r';
    echo_run<echo>(s, s.at, p);
    s.at = p;
    if (p != s.end) {
      c = *s.at++;
      return true;
    }
  }
}

// The next byte that needs the full rules, from whichever loop fits the state.
[[gnu::always_inline]] inline bool read_next(LexState& s, uint8_t& c) {
  if (s.pending != LexPending::kNone || s.splice != LexSplice::kNone) {
    return next_byte(s, c);  // it settles the byte held
  }
  for (;;) {
    const uint8_t stops = stop_mask(s);
    const Echo echo = !s.echoing || s.dead ? Echo::kNone : s.sink == nullptr ? Echo::kConsole : Echo::kSink;
    Read read = Read::kAgain;
    if (s.mode == LexMode::kCode) {
      if (echo == Echo::kConsole) read = read_code<Echo::kConsole>(s, stops, c);
      if (echo == Echo::kSink) read = read_code<Echo::kSink>(s, stops, c);
      if (echo == Echo::kNone) read = read_code<Echo::kNone>(s, stops, c);
    } else if (s.mode == LexMode::kBlockComment && s.outer == LexMode::kCode) {
      if (echo == Echo::kConsole) read = read_comment<Echo::kConsole>(s, c);
      if (echo == Echo::kSink) read = read_comment<Echo::kSink>(s, c);
      if (echo == Echo::kNone) read = read_comment<Echo::kNone>(s, c);
    } else {
      break;
    }
    if (read != Read::kAgain) return read == Read::kByte;
  }
  const uint8_t stops = stop_mask(s);
  const Echo echo = !s.echoing || s.dead ? Echo::kNone : s.sink == nullptr ? Echo::kConsole : Echo::kSink;
  if (s.mode == LexMode::kDirective) {
    if (echo == Echo::kConsole) return read_directive<Echo::kConsole>(s, stops, c);
    if (echo == Echo::kSink) return read_directive<Echo::kSink>(s, stops, c);
    return read_directive<Echo::kNone>(s, stops, c);
  }
  if (echo == Echo::kConsole) return read_to_stop<Echo::kConsole>(s, stops, c);
  if (echo == Echo::kSink) return read_to_stop<Echo::kSink>(s, stops, c);
  return read_to_stop<Echo::kNone>(s, stops, c);
}

// A later branch's marks leave the lines the first branch set alone: behind
// #endif its depths stand again, and so must its lines. They fill only what
// no mark has set, so that a group left open in a later branch still has a
// line to name.
void open_mark(LexCount& count, uint32_t line, bool shadow) {
  ++count.depth;
  if (count.depth == 1 && (!shadow || count.outer_open == 0)) count.outer_open = line;
  LexOpen& at = count.open[count.depth % kLexOpenLevels];
  if (!shadow || at.depth != count.depth) at = LexOpen{.depth = count.depth, .line = line};
}

void close_mark(LexCount& count, uint32_t line) {  // in any branch: a stray mark is one in some build
  if (count.depth == 0) {                          // nothing to close: noted, and passed over
    if (count.first_unmatched == 0) count.first_unmatched = line;
    return;
  }
  --count.depth;
}

// --- Directive lines and conditional groups ---------------------------------

void keep_directive_byte(LexState& s, char c) {
  const bool literal = s.mode == LexMode::kString || s.mode == LexMode::kChar;
  if (is_blank(static_cast<uint8_t>(c)) &&
      !literal) {  // a literal keeps its blanks: a file name may hold two
    if (s.directive_length == 0 || s.directive[s.directive_length - 1u] == ' ') return;  // folded
    c = ' ';
  }
  if (s.directive_length == kLexDirectiveBytes) {
    s.directive_cut = true;
    return;
  }
  s.directive[s.directive_length++] = c;
}

// --- The rules ---------------------------------------------------------------

// A newline that no backslash continues ends a literal, a line comment and a
// directive alike: code again, at the start of a line.
void end_line(LexState& s) {
  s.mode = LexMode::kCode;
  s.line_start = true;
}

void take_code(LexState& s, uint8_t c) {
  if (s.dead && (c == '{' || c == '}' || c == '(' || c == ')')) {
    s.line_start = false;
    return;  // a branch the compiler never reads counts nothing
  }
  switch (c) {
    case '{':
      if (s.echoing) lex_end_head(s);  // the head ends here; its '{' is not shown
      open_mark(s.braces, s.line, s.shadow);
      break;
    case '}':
      close_mark(s.braces, s.line);
      break;
    case '(':
      open_mark(s.parens, s.line, s.shadow);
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
      s.slash_line = s.line;
      return;  // a comment keeps the line start, a division does not
    case '\n':
      s.line_start = true;
      return;
    case '#':
      if (!s.line_start) break;
      s.mode = LexMode::kDirective;
      s.last_cr = false;  // the '#' is the byte last read; code before it left this as it was
      s.directive_length = 0;
      s.directive_cut = false;
      s.directive_line = s.line;
      keep_directive_byte(s, '#');
      if (lex_may_start_head(s)) s.echoing = true;  // listed with its '#'
      break;
    default:
      if (is_blank(c)) return;
      if (starts_head(c) && lex_may_start_head(s)) s.echoing = true;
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
      s.slash_line = s.line;
      break;
    case '\n':
      end_line(s);
      break;
    default:
      break;
  }
}

void take_literal(LexState& s, uint8_t c, uint8_t quote) {
  if (c == '\\') s.pending = LexPending::kBackslash;  // an escape: the next byte is taken with it
  if (c == quote) s.mode = s.outer;
  if (c == '\n') end_line(s);  // unterminated: a compiler ends it here too
}

// Settles a pending byte; true when c is used up by it.
bool settle_pending(LexState& s, uint8_t c) {
  const LexPending pending = s.pending;
  s.pending = LexPending::kNone;
  switch (pending) {
    case LexPending::kSlash:
      if (c == '*' || c == '/') {
        s.outer = s.mode;
        s.mode = c == '*' ? LexMode::kBlockComment : LexMode::kLineComment;
        s.comment_line = s.slash_line;  // a splice may stand between the '/' and the '*'

        return true;
      }
      if (s.mode == LexMode::kCode) s.line_start = false;  // the '/' was a division
      return false;
    case LexPending::kStar:
      if (c != '/') return false;
      s.mode = s.outer;
      return true;
    case LexPending::kBackslash:  // only set in a literal
      return c != '\n';           // a newline still ends an unterminated literal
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
      if (c == '\n') end_line(s);
      break;
    case LexMode::kBlockComment:
      if (c == '*') s.pending = LexPending::kStar;
      break;
  }
}

bool in_directive(LexMode mode, LexMode outer) {
  return mode == LexMode::kDirective || (mode != LexMode::kCode && outer == LexMode::kDirective);
}

// One byte of the joined lines through the rules, kept when it is part of a
// directive and handed to a sink when it is part of a head.
void take_joined(LexState& s, uint8_t c) {
  if (s.mode == LexMode::kCode && s.pending == LexPending::kNone && s.sink == nullptr) {
    take_code(s, c);  // most stops: nothing kept, nothing handed on
    return;
  }
  const LexMode mode = s.mode;
  const LexMode outer = s.outer;
  take(s, c);
  if (in_directive(mode, outer)) {
    const LexByte was = kind_of(mode, outer);
    const LexByte now = kind_of(s.mode, s.outer);
    if (now == LexByte::kComment && was != LexByte::kComment) {
      if (s.directive_length > 0 && s.directive[s.directive_length - 1u] == '/') --s.directive_length;
      keep_directive_byte(s, ' ');  // a comment is a blank
    } else if (was != LexByte::kComment && s.mode != LexMode::kCode) {
      keep_directive_byte(s, static_cast<char>(c));
    }
    if (s.mode == LexMode::kCode) lex_end_directive(s);
  }
  if (s.sink != nullptr && s.echoing && !s.dead) {
    s.sink->put(c, kind_between(kind_of(mode, outer), kind_of(s.mode, s.outer)), s.line);
  }
}

// The console's copy of a byte as read, splices and all.
void echo_raw(const LexState& s, uint8_t c) {
  if (s.sink == nullptr && s.echoing && !s.dead) ::echo_byte(c);
}

}  // namespace

const uint8_t* lex_skip_plain(const uint8_t* at, const uint8_t* end, uint8_t stops) {
  return skip_plain(at, end, stops);
}

bool lex_stops_at(uint8_t c, uint8_t stops) { return (kClasses[c] & stops) != 0; }

void lex_step(LexState& s, uint8_t c) {
  if (s.mode == LexMode::kCode && s.pending == LexPending::kNone && s.splice == LexSplice::kNone &&
      c != '\\' && c != '\n' && c != '\r') {
    take_code(s, c);  // the most common stop: a mark or a head's first letter in code
    if (s.sink == nullptr) {
      echo_raw(s, c);
    } else if (s.echoing && !s.dead) {
      s.sink->put(c, kind_of(s.mode, s.outer), s.line);  // what the byte opened, if anything
    }
    return;
  }
  if (c == '\n') ++s.line;
  s.cr_before = s.last_cr;  // what a directive ended by this LF had in front of it
  s.last_cr = c == '\r';
  if (s.splice != LexSplice::kNone) {
    if (c == '\r' && s.splice == LexSplice::kBackslash) {  // backslash CR LF joins lines too
      s.splice = LexSplice::kBackslashCr;
      echo_raw(s, c);
      return;
    }
    const bool cr = s.splice == LexSplice::kBackslashCr;
    s.splice = LexSplice::kNone;
    if (c == '\n') {  // a splice: the two lines are one, and nothing else changes
      echo_raw(s, c);
      return;
    }
    take_joined(s, '\\');  // a backslash of its own, after all
    if (cr) take_joined(s, '\r');
  }
  if (c == '\\') {
    s.splice = LexSplice::kBackslash;
    echo_raw(s, c);
    return;
  }
  // The byte that starts a head is shown, the '{' that ends it is not; the
  // LF that ends a directive line is shown as the line was, before the line
  // took effect.
  const bool shown = c == '\n' && s.sink == nullptr && s.echoing && !s.dead;
  take_joined(s, c);
  if (shown) {
    if (s.echoing) echo_byte(c);  // unless the line ended the head
  } else {
    echo_raw(s, c);
  }
}

void lex_scan(LexState& state) {
  LexState s = state;  // a local copy the compiler can keep in registers
  uint8_t c = 0;
  while (read_next(s, c) && c != kListerEndOfText) lex_step(s, c);  // Ctrl-Z: rest ignored
  lex_end(s);
  state = s;
}

void lex_end(LexState& s) {
  if (s.splice != LexSplice::kNone) {  // a backslash at the very end is a byte of its own
    const bool cr = s.splice == LexSplice::kBackslashCr;
    s.splice = LexSplice::kNone;
    take_joined(s, '\\');
    if (cr) take_joined(s, '\r');
  }
  if (in_directive(s.mode, s.outer) && s.mode != LexMode::kBlockComment) {
    s.cr_before = false;  // no line end follows: the line is shown without one
    s.mode = LexMode::kCode;
    lex_end_directive(s);
  }
  echo_flush();  // the whole echo is out before anything else is printed
}

uint32_t lex_blame_line(const LexCount& count) {
  if (count.first_unmatched != 0) return count.first_unmatched;
  if (count.depth == 0) return 0;
  const LexOpen& innermost = count.open[count.depth % kLexOpenLevels];
  return innermost.depth == count.depth ? innermost.line : count.outer_open;
}

void lex_name(const char* name, bool to_error) {
  std::array<char, 256> piece{};  // whole, however long, in pieces
  size_t n = 0;
  for (const char* p = name;; ++p) {
    const auto c = static_cast<uint8_t>(*p);
    if (c == 0 || n + 5 > piece.size()) {
      piece[n] = '\0';
      if (to_error) {
        err_text(piece.data());
      } else {
        con_text(piece.data());
      }
      n = 0;
      if (c == 0) return;
    }
    if (c < 0x20 || c == 0x7F) {
      n += buf_print(std::span(piece).subspan(n), "\\x%02X", c);
    } else {
      piece[n++] = static_cast<char>(c);
    }
  }
}

void lex_warn(const char* name, uint32_t line, const char* text) {
  std::array<char, 32> where{};
  (void)buf_print(where, ":%lU: warning: ", line);
  lex_name(name, true);
  err_text(where.data());
  err_text(text);
  err_text("\n");
}

void lex_finish(const LexState& s) {
  if (s.sink == nullptr) con_print(kListerBreak);
  if (const uint32_t line = lex_blame_line(s.braces); line != 0) {
    lex_warn(s.name, line,
             s.braces.first_unmatched != 0 ? "unbalanced brackets: this '}' has nothing to close"
                                           : "unbalanced brackets: this '{' is never closed");
  }
  if (const uint32_t line = lex_blame_line(s.parens); line != 0) {
    lex_warn(s.name, line,
             s.parens.first_unmatched != 0 ? "unbalanced parenthesis: this ')' has nothing to close"
                                           : "unbalanced parenthesis: this '(' is never closed");
  }
  if (s.mode == LexMode::kBlockComment) {
    lex_warn(s.name, s.comment_line, "unbalanced comments: this comment is never closed");
  }
  for (uint16_t i = 0; i < s.group_depth; ++i) {
    lex_warn(s.name, s.groups[i].if_line, "this conditional group has no #endif");
  }
}
