// How the lister works: every byte of the input goes once through the rules
// of lister_step, in this order: count braces and parentheses (outside
// comments), count comment marks (everywhere, looking only at the pair of
// previous and current byte), arm the listing once anything is open, start
// an echo at a letter standing at the top level, end it at a '{' (written as
// a blank line pair instead), echo. Nothing is held but the state record: the
// input streams through the one buffered slot's window, and the output goes
// out through the C runtime's buffer, a run of plain bytes in one write.
//
// The scan loop takes a short cut that changes no output: most bytes are no
// mark and cannot start a head, and for those the rules reduce to "echo if
// echoing, then remember the byte". A byte can arm the listing only by
// leaving a depth non-zero, and depths change only at marks, so skipping the
// rules for plain bytes loses nothing.
#include "lister.h"

#include <array>
#include <string_view>

#include "echo.h"
#include "format.h"
#include "text.h"

namespace {

constexpr uint8_t kMark = 1;    // { } ( ) * / and Ctrl-Z: always take the full rules
constexpr uint8_t kLetter = 2;  // takes the full rules only while a head may start

constexpr std::array<uint8_t, 256> make_kinds() {
  std::array<uint8_t, 256> kinds{};
  for (int c = 0; c < 256; ++c) kinds[static_cast<size_t>(c)] = is_alpha(c) ? kLetter : 0;
  for (const char* mark = "{}()*/"; *mark != 0; ++mark) kinds[static_cast<uint8_t>(*mark)] = kMark;
  kinds[kListerEndOfText] = kMark;
  return kinds;
}
constexpr std::array<uint8_t, 256> kKinds = make_kinds();
static_assert(kKinds['{'] == kMark && kKinds['/'] == kMark && kKinds[kListerEndOfText] == kMark);
static_assert(kKinds['a'] == kLetter && kKinds['Z'] == kLetter && kKinds['_'] == 0 && kKinds['7'] == 0);
static_assert(kKinds[0xE9] == 0 && kKinds[0] == 0);

// Whether a letter can start a head now; only then does a letter need the
// full rules.
bool head_may_start(const ListerState& s) {
  return s.armed && !s.echoing && s.comment_depth == 0 && s.brace_depth == 0;
}

// The bytes that end a run of plain bytes, for each answer of head_may_start:
// one lookup a byte.
constexpr std::array<bool, 256> make_stops(uint8_t kinds) {
  std::array<bool, 256> stops{};
  for (size_t c = 0; c < 256; ++c) stops[c] = (kKinds[c] & kinds) != 0;
  return stops;
}
constexpr std::array<bool, 256> kStopsAtMarks = make_stops(kMark);
constexpr std::array<bool, 256> kStopsAtMarksAndLetters = make_stops(kMark | kLetter);

// The first byte from at on that ends a plain run, or end. Four bytes a
// round, so the end test is made once for four.
const uint8_t* skip_plain(const uint8_t* at, const uint8_t* end, const std::array<bool, 256>& stops) {
  for (size_t rounds = static_cast<size_t>(end - at) / 4; rounds > 0; --rounds, at += 4) {
    if (stops[at[0]]) return at;
    if (stops[at[1]]) return at + 1;
    if (stops[at[2]]) return at + 2;
    if (stops[at[3]]) return at + 3;
  }
  while (at < end && !stops[*at]) ++at;
  return at;
}

// One step of a depth; past 2^31 marks it wraps (as defined, unsigned),
// which no real source reaches.
void step(int32_t& depth, int32_t by) {
  depth = static_cast<int32_t>(static_cast<uint32_t>(depth) + static_cast<uint32_t>(by));
}

// One byte (s.current) through every rule.
void apply_rules(ListerState& s) {
  const uint8_t c = s.current;
  const bool counted = s.comment_depth < 1;  // a negative depth (stray "*/") still counts
  switch (c) {
    case '{':
      if (counted) step(s.brace_depth, 1);
      break;
    case '(':
      if (counted) step(s.paren_depth, 1);
      break;
    case '}':
      if (counted) step(s.brace_depth, -1);
      break;
    case ')':
      if (counted) step(s.paren_depth, -1);
      break;
    case '*':
      if (s.previous == '/') step(s.comment_depth, 1);
      break;
    case '/':
      if (s.previous == '*') step(s.comment_depth, -1);  // so "/*/" opens and closes
      break;
    default:
      break;
  }
  if (s.brace_depth != 0 || s.comment_depth != 0) s.armed = true;
  if (s.armed && is_alpha(c) && !s.echoing && s.comment_depth == 0 && s.brace_depth == 0) s.echoing = true;
  if (c == '{' && s.echoing) {  // also inside a comment, which did not count it
    const std::string_view pair = kListerBreak;
    echo_run(reinterpret_cast<const uint8_t*>(pair.data()), pair.size());
    s.echoing = false;
  }
  if (s.echoing) echo_byte(c);  // the letter that starts a head is shown, the '{' is not
  s.previous = c;
}

// The bytes of one window; false at a Ctrl-Z, behind which the rest of the
// input is ignored.
bool scan_window(ListerState& s, FileWindow window) {
  const uint8_t* at = window.bytes;
  const uint8_t* const end = at + window.count;
  while (at < end) {
    const uint8_t* const run = at;
    at = skip_plain(at, end, head_may_start(s) ? kStopsAtMarksAndLetters : kStopsAtMarks);
    if (at != run) {
      if (s.echoing) echo_run(run, static_cast<size_t>(at - run));
      s.previous = s.current = at[-1];
      if (at == end) break;
    }
    s.current = *at++;
    if (s.current == kListerEndOfText) return false;
    apply_rules(s);
  }
  return true;
}

}  // namespace

void lister_step(ListerState& s) {
  apply_rules(s);
  echo_flush();
}

// The scan walks each window of the input by pointer. The plain bytes between
// two that need the full rules form a run: echoed in one piece while an echo
// is on, and only its last byte is remembered. A byte that takes the rules
// may change which bytes need them, so the stops are chosen again behind it.
void lister_scan(ListerState& state) {
  ListerState s = state;  // a local copy the compiler can keep in registers
  for (FileWindow window; (window = file_window(s.slot)).count != 0;) {
    if (!scan_window(s, window)) break;
  }
  echo_flush();
  state = s;
}

void lister_finish(const ListerState& s) {
  con_print(kListerBreak);
  if (s.brace_depth != 0) con_print("Unbalanced brackets\r\n");
  if (s.paren_depth != 0) con_print("Unbalanced parenthesis\r\n");
  if (s.comment_depth != 0) con_print("Unbalanced comments\r\n");
}
