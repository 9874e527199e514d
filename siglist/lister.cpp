// How the lister works: every byte of the input goes once through the rules
// of lister_step, in this order: count braces and parentheses (outside
// comments), count comment marks (everywhere, looking only at the pair of
// previous and current byte), arm the listing once anything is open, start
// an echo at a letter standing at the top level, end it at a '{' (written as
// a blank line pair instead), echo. Nothing is held but the state record: the
// input streams through the one buffered slot and the output goes out a
// character at a time.
//
// The scan loop takes a short cut that changes no output: most bytes are no
// mark and cannot start a head, and for those the rules reduce to "echo if
// echoing, then remember the byte". A byte can arm the listing only by
// leaving a depth non-zero, and depths change only at marks, so skipping the
// rules for plain bytes loses nothing.
#include "lister.h"

#include <array>
#include <string_view>

#include "format.h"
#include "lex.h"
#include "os.h"
#include "text.h"
#include "version.h"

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

// The kinds that need the full rules from here on.
uint8_t full_rule_kinds(const ListerState& s) {
  const bool head_may_start = s.armed && !s.echoing && s.comment_depth == 0 && s.brace_depth == 0;
  return head_may_start ? kMark | kLetter : kMark;
}

// Reads on through plain bytes, echoing them while an echo is on, up to a byte
// that needs the full rules (left in c); false at the end of the input. One
// loop per echo state keeps the echo test out of the per-byte work.
inline bool read_to_mark(ListerState& s, uint8_t full, uint8_t& c) {
  if (s.echoing) {
    while (file_read(s.slot, &c, 1) != 0) {
      if ((kKinds[c] & full) != 0) return true;
      con_putc(c);
      s.previous = c;
    }
  } else {
    while (file_read(s.slot, &c, 1) != 0) {
      if ((kKinds[c] & full) != 0) return true;
      s.previous = c;
    }
  }
  return false;
}

constexpr const char* kListerVersion = "siglist (" VORN_PACKAGE ") " VORN_VERSION "\r\n";

void put_break() {
  con_putc('\r');
  con_putc('\n');
  con_putc('\r');
  con_putc('\n');
}

// One step of a depth; past 2^31 marks it wraps (as defined, unsigned),
// which no real source reaches.
void step(int32_t& depth, int32_t by) {
  depth = static_cast<int32_t>(static_cast<uint32_t>(depth) + static_cast<uint32_t>(by));
}

}  // namespace

void lister_step(ListerState& s) {
  const uint8_t c = s.current;
  if (s.comment_depth < 1) {  // a negative depth (stray "*/") still counts
    if (c == '{') step(s.brace_depth, 1);
    if (c == '(') step(s.paren_depth, 1);
    if (c == '}') step(s.brace_depth, -1);
    if (c == ')') step(s.paren_depth, -1);
  }
  if (c == '*' && s.previous == '/') step(s.comment_depth, 1);
  if (c == '/' && s.previous == '*') step(s.comment_depth, -1);  // so "/*/" opens and closes
  if (s.brace_depth != 0 || s.comment_depth != 0) s.armed = true;
  if (s.armed && is_alpha(c) && !s.echoing && s.comment_depth == 0 && s.brace_depth == 0) s.echoing = true;
  if (c == '{' && s.echoing) {  // also inside a comment, which did not count it
    put_break();
    s.echoing = false;
  }
  if (s.echoing) con_putc(c);  // the letter that starts a head is shown, the '{' is not
  s.previous = c;
}

void lister_scan(ListerState& state) {
  ListerState s = state;  // a local copy the compiler can keep in registers
  uint8_t c = 0;
  while (read_to_mark(s, full_rule_kinds(s), c) && c != kListerEndOfText) {  // Ctrl-Z: rest ignored
    s.current = c;
    lister_step(s);
  }
  s.current = c;
  state = s;
}

void lister_finish(const ListerState& s) {
  con_print(kListerBreak);
  if (s.brace_depth != 0) con_print("Unbalanced brackets\r\n");
  if (s.paren_depth != 0) con_print("Unbalanced parenthesis\r\n");
  if (s.comment_depth != 0) con_print("Unbalanced comments\r\n");
}

namespace {

// What was listed before a failed read stands; the balance of a file read in
// part would mislead, so the message takes the warnings' place.
int end_after_read_error() {
  con_print(kListerBreak);
  con_print(kListerReadError);
  return kListerReadFailed;
}

}  // namespace

int siglist_main(int argc, char** argv) {
  // Only an exact first word asks for help or the version, before any file
  // is touched; a file of that name is still reached as ./--help.
  const std::string_view first = argc >= 2 ? argv[1] : "";
  if (first == "--help" || first == "--version") {
    con_text(first == "--help" ? kListerHelp : kListerVersion);  // longer than con_print's buffer
    return kListerDone;
  }
  const bool lex = first == "--lex";
  const int name_at = lex ? 2 : 1;
  (void)file_table_init(1);  // a pool too short for the slot shows as a failed open
  const int16_t slot = argc <= name_at ? kNoSlot : file_open(argv[name_at], kOsRead);
  if (slot == kNoSlot) {
    con_print(kListerUsage);
    return kListerBadUsage;
  }
  if (lex) {
    LexState state;
    state.slot = slot;
    lex_scan(state);
    const bool failed = file_failed(state.slot);  // the scan stopped at a failure, not at the end
    (void)file_close(state.slot);
    if (failed) return end_after_read_error();
    lex_finish(state);
    return kListerDone;
  }
  ListerState state{.slot = slot};
  lister_scan(state);
  const bool failed = file_failed(state.slot);  // the scan stopped at a failure, not at the end
  (void)file_close(state.slot);                 // read only: nothing to write back
  if (failed) return end_after_read_error();
  lister_finish(state);
  return kListerDone;
}
