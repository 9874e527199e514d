// langtool check: SOURCE against REFERENCE.
//
// How this works: both decoded copies are walked table by table, ID by ID;
// an ID both have is judged by its directives (what each takes from the
// arguments, strictly in order, and how it lays its field out) and by the
// line break that ends it. An ID that the two tables share through an N line
// on both sides is judged once, in the SM table.
#include <cstring>

#include "check.h"
#include "format.h"
#include "screen.h"
#include "source_decoded.h"
#include "text.h"

namespace {

constexpr uint16_t kListChars = 80;  // of a directive list quoted in a finding

// One side of an ID: its decoded string, its directives and where it stands.
struct Side {
  const char* text = nullptr;  // zero, so the sides sit in zero-filled storage
  uint32_t line = 0;
  std::array<CheckDirective, kCheckMaxDirectives> all;
  uint16_t count = 0;  // conversions only, moved to the front of all
};

// The two sides of the ID being judged, with room for their directives.
struct Sides {
  Side source;
  Side reference;
};
Sides s_sides;

// One string's directives, without a source to take them from.
void take_text(Side& side, const char* text, uint32_t line) {
  side.text = text;
  side.line = line;
  const uint16_t n = check_directives(side.text, side.all);
  side.count = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (side.all[i].conversion != FormatConversion::kNone) side.all[side.count++] = side.all[i];
  }
}

void take_side(Side& side, const DecodedSource& from, uint16_t table, uint16_t id) {
  take_text(side, decoded_text(from, table, id), from.line[table][id]);
}

// The conversions as written, "%d %s", or "none".
const char* list_directives(std::span<char> dst, const Side& side) {
  if (side.count == 0) return text_copy(dst, "none");
  std::array<char, 256> joined{};
  for (uint16_t i = 0; i < side.count; ++i) {
    if (i > 0) (void)text_append(joined, " ");
    (void)text_append_max(joined, side.all[i].at, side.all[i].length);
  }
  std::array<char, kListChars + 8> shown;
  (void)check_quote(shown, joined.data(), sizeof joined, kListChars);
  (void)buf_print(dst, "\"%s\"", shown.data());
  return dst.data();
}

const char* argument_name(CheckArgument argument) {
  switch (argument) {
    case CheckArgument::kNumber:
      return "a number";
    case CheckArgument::kLongNumber:
      return "a 32-bit number";
    case CheckArgument::kCharacter:
      return "a character";
    case CheckArgument::kText:
      return "a text";
    case CheckArgument::kNone:
      break;
  }
  return "nothing";
}

// What the board passes for the reference's directives: "a text, then a number".
const char* list_arguments(std::span<char> dst, const Side& side) {
  (void)text_copy(dst, side.count == 0 ? "nothing" : "");
  for (uint16_t i = 0; i < side.count; ++i) {
    if (i > 0) (void)text_append(dst, ", then ");
    (void)text_append(dst, argument_name(check_argument(side.all[i])));
  }
  return dst.data();
}

// Each finding of the pair to say; true when one was an error.
bool pair_findings(const Side& src, const Side& ref, CheckSay say, void* context) {
  bool same = src.count == ref.count;
  for (uint16_t i = 0; i < src.count && same; ++i)
    same = check_argument(src.all[i]) == check_argument(ref.all[i]);
  std::array<char, 1024> text;
  if (!same) {
    std::array<char, kListChars + 16> a, b;
    std::array<char, 512> passes;
    (void)buf_print(text, "the directives %s do not match the reference's %s (line %lu): the board passes %s",
                    list_directives(a, src), list_directives(b, ref), ref.line, list_arguments(passes, ref));
    say(context, CheckSeverity::kError, text.data());
    return true;
  }
  for (uint16_t i = 0; i < src.count; ++i) {
    if (check_same_layout(src.all[i], ref.all[i])) continue;
    std::array<char, 64> a, b;
    (void)buf_print(text, "directive %u is \"%s\", the reference's \"%s\" (line %lu): flags or width differ",
                    i + 1, check_quote(a, src.all[i].at, src.all[i].length, kCheckSnippetChars),
                    check_quote(b, ref.all[i].at, ref.all[i].length, kCheckSnippetChars), ref.line);
    say(context, CheckSeverity::kWarning, text.data());
  }
  return false;
}

struct Finding {
  Check& check;
  CheckWhere where;
  const char* name;
};

void say_finding(void* context, CheckSeverity severity, const char* text) {
  Finding& f = *static_cast<Finding*>(context);
  check_report(f.check, f.where, severity, f.name, "%s", text);
}

void compare_directives(Check& check, CheckWhere where, const char* name, const Side& src, const Side& ref) {
  Finding finding{check, where, name};
  (void)pair_findings(src, ref, say_finding, &finding);
}

// The run of CR and LF that ends a text, as escapes ("\r\n"), or "" for none.
const char* line_break(std::span<char> dst, const char* text) {
  size_t n = std::strlen(text);
  size_t from = n;
  while (from > 0 && (text[from - 1] == '\r' || text[from - 1] == '\n')) --from;
  return check_quote(dst, text + from, n - from, kCheckSnippetChars);
}

void compare_line_breaks(Check& check, CheckWhere where, const char* name, const Side& src, const Side& ref) {
  std::array<char, 64> a, b;
  if (std::strcmp(line_break(a, src.text), line_break(b, ref.text)) == 0) return;
  std::array<char, 80> ends_a, ends_b;
  const auto ends = [](std::span<char> dst, const char* run) {
    if (*run == '\0') return text_copy(dst, "without a line break");
    (void)buf_print(dst, "with \"%s\"", run);
    return dst.data();
  };
  check_report(check, where, CheckSeverity::kWarning, name,
               "the string ends %s, the reference's %s (line %lu)", ends(ends_a, a.data()),
               ends(ends_b, b.data()), ref.line);
}

// The caller's screen wraps a string that runs past column 80; one whose
// reference does too was laid out so on purpose.
void compare_fit(Check& check, CheckWhere where, const char* name, const Side& src, const Side& ref) {
  const uint32_t width = screen_width(src.text);
  if (screen_fits(width)) return;
  const uint32_t reference = screen_width(ref.text);
  if (!screen_fits(reference)) return;
  check_report(check, where, CheckSeverity::kWarning, name,
               "the string reaches column %lu, past the screen's %u columns, where the reference's reaches "
               "column %lu (line %lu): the board wraps it",
               width, kScreenColumns, reference, ref.line);
}

// The control bytes of a text the board's terminal acts on, in order: BEL,
// FF, and ESC with the sequence it starts (ESC [ parameters, intermediates
// and a final byte; or ESC and one byte).
const char* control_skeleton(std::span<char> dst, const char* text) {
  TextWriter out{dst};
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\a' || *at == '\f') text_put(out, *at);
    if (*at != '\x1B') continue;
    text_put(out, *at);
    if (at[1] == '\0') break;
    text_put(out, *++at);
    if (*at != '[') continue;
    while (at[1] >= 0x20 && at[1] <= 0x3F) text_put(out, *++at);  // parameters and intermediates
    if (at[1] >= 0x40 && at[1] <= 0x7E) text_put(out, *++at);     // the final byte
  }
  (void)text_finish(out);
  return dst.data();
}

void compare_controls(Check& check, CheckWhere where, const char* name, const Side& src, const Side& ref) {
  std::array<char, kLineBytes> a, b;
  if (std::strcmp(control_skeleton(a, src.text), control_skeleton(b, ref.text)) == 0) return;
  std::array<char, 64> shown_a, shown_b;
  const auto shown = [](std::span<char> dst, const char* run) {
    if (*run == '\0') return text_copy(dst, "none");
    std::array<char, 56> quoted;
    (void)buf_print(dst, "\"%s\"", check_quote(quoted, run, kLineBytes, kCheckSnippetChars));
    return dst.data();
  };
  check_report(check, where, CheckSeverity::kWarning, name,
               "its control bytes are %s, the reference's %s (line %lu): a bell, a page clear or an ESC "
               "sequence is lost, added or changed",
               shown(shown_a, a.data()), shown(shown_b, b.data()), ref.line);
}

// A letter the board shows: directive letters that take an argument do not count.
bool has_letter(const char* text) {
  for (const char* at = text; *at != '\0';) {
    if (*at != '%') {
      if (is_alpha(*at++)) return true;
      continue;
    }
    FormatDirective d;
    at = format_read_directive(at + 1, d);
    if (format_conversion(d.letter) == FormatConversion::kNone && is_alpha(d.letter)) return true;
  }
  return false;
}

// Both sides of an ID that the two tables share through N lines have been
// judged in the first table already.
bool judged_in_sm(const DecodedSource& s, const DecodedSource& r, uint16_t id) {
  const auto shared = [id](const DecodedSource& c) {
    return c.has[0][id] == c.has[1][id] && c.line[0][id] == c.line[1][id] &&
           (!c.has[1][id] || c.letter[1][id] == kBothTablesLetter);
  };
  return shared(s) && shared(r);
}

void compare_id(Check& check, uint16_t table, uint16_t id, CheckCounts& counts) {
  const DecodedSource& s = check.source;
  const DecodedSource& r = check.reference;
  const bool repeat = table == 1 && judged_in_sm(s, r, id);
  std::array<char, 16> name;
  const char letter = s.has[table][id] ? s.letter[table][id] : r.letter[table][id];
  (void)check_id_name(name, letter, id);
  const CheckWhere at_source{check.options.source, s.line[table][id]};
  if (!r.has[table][id]) {
    ++counts.extra;
    if (!repeat)
      check_report(check, at_source, CheckSeverity::kWarning, name.data(), "not in the reference %s",
                   check.options.reference);
    return;
  }
  if (!s.has[table][id]) {
    ++counts.missing;
    if (!repeat) {
      check_report(check, {check.options.reference, r.line[table][id]}, CheckSeverity::kWarning, name.data(),
                   "missing in %s", check.options.source);
    }
    return;
  }
  const char* text = decoded_text(s, table, id);
  if (std::strcmp(text, decoded_text(r, table, id)) == 0) {  // the same directives and line breaks, too
    ++counts.identical;
    if (!repeat && !check.options.allow_same && !check.marks.same[table][id] && has_letter(text)) {
      check_report(check, at_source, CheckSeverity::kWarning, name.data(),
                   "the same string as the reference's (line %lu): not translated yet?", r.line[table][id]);
    }
    return;
  }
  ++counts.translated;
  if (repeat) return;
  Side& src = s_sides.source;
  Side& ref = s_sides.reference;
  take_side(src, s, table, id);
  take_side(ref, r, table, id);
  compare_directives(check, at_source, name.data(), src, ref);
  compare_line_breaks(check, at_source, name.data(), src, ref);
  compare_fit(check, at_source, name.data(), src, ref);
  compare_controls(check, at_source, name.data(), src, ref);
}

}  // namespace

void check_print_counts(uint16_t table, const CheckCounts& c) {
  con_print("%cM table: %u translated, %u missing, %u identical, %u extra", kTableKinds[table].letter,
            c.translated, c.missing, c.identical, c.extra);
  const uint32_t total = uint32_t{c.translated} + c.missing + c.identical;
  if (total == 0) {
    con_print(" (no IDs in the reference)\r\n");
    return;
  }
  const uint32_t tenths = uint32_t{c.translated} * 1000 / total;  // rounded down: 100.0 only when all are
  con_print(" (%lu.%lu%% translated)\r\n", tenths / 10, tenths % 10);
}

bool check_directive_pair(const char* text, const char* reference, uint32_t reference_line, CheckSay say,
                          void* context) {
  take_text(s_sides.source, text, 0);
  take_text(s_sides.reference, reference, reference_line);
  return pair_findings(s_sides.source, s_sides.reference, say, context);
}

void check_against_reference(Check& check) {
  for (uint16_t table = 0; table < kTables; ++table) {
    for (uint16_t id = 0; id < kMaxStringIds; ++id) {
      if (check.source.has[table][id] || check.reference.has[table][id])
        compare_id(check, table, id, check.counts[table]);
    }
  }
}
