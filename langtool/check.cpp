// How this works: the REFERENCE, if any, is read first into the decoded copy
// that compare uses. Then SOURCE is walked once, piece by piece as the
// compiler's line reader hands its lines out (source_reader): each line is
// judged as it comes (cut, table letter, first token, ID, quote, text behind
// the string, directives), entered into a decoded copy of its own, and
// counted against the string area of each table it belongs to, in the order
// and sizes the compiler's pass stores it. Last, both copies are walked table
// by table, ID by ID. The two copies take a megabyte: static storage.
#include "check.h"

#include <cstring>

#include "compare.h"
#include "file_table.h"
#include "os.h"
#include "source.h"
#include "source_reader.h"
#include "status.h"
#include "text.h"
#include "token.h"

#ifndef LANGCOMP_WORK_AREA_BYTES
#error "LANGCOMP_WORK_AREA_BYTES is the work area of the default compiler; the build sets it"
#endif

namespace {

constexpr uint16_t kSmallestWorkArea = 20000;  // the compiler will not run with less
constexpr uint16_t kLargestWorkArea = 65533;   // nor take more: its table offsets are 16 bits
constexpr uint16_t kDefaultWorkArea = LANGCOMP_WORK_AREA_BYTES;
static_assert(kDefaultWorkArea >= kSmallestWorkArea && kDefaultWorkArea <= kLargestWorkArea);
constexpr uint16_t kLineChars = kLineBytes - 1;  // where the line reader cuts
constexpr uint16_t kSnippetChars = 24;           // of a text quoted in a finding
constexpr uint16_t kListChars = 80;              // of a directive list quoted in a finding
constexpr char kTableLetters[kCompareTables] = {'S', 'C'};
constexpr char kUsageLine[] =
    "usage: langtool check [--strict] [--allow-same] [--work-area N] SOURCE [REFERENCE]\n";

struct CheckOptions {
  bool strict = false;
  bool allow_same = false;
  uint16_t work_area = kDefaultWorkArea;
  const char* source = nullptr;
  const char* reference = nullptr;
};

// The decoded copies, and one finding's line as it is put together.
struct CheckWork {
  CompareSource source;
  CompareSource reference;
  std::array<char, 6144> finding;  // FILE (a path of up to 4095 bytes), LINE and the text
};
CheckWork s_check;

// One table as the compiler's pass fills it.
struct TableRoom {
  uint32_t used = 0;       // bytes of strings stored, terminators included
  bool given_up = false;   // the pass stops at an earlier line: later ones are never stored
};

struct Check {
  const CheckOptions& options;
  CompareSource& source;
  const CompareSource& reference;
  uint32_t errors = 0;
  uint32_t warnings = 0;
  std::array<TableRoom, kCompareTables> room{};
  std::array<char, 32> cut_name{};  // the name of a line whose rest comes next, "" for none
};

enum class Severity : uint8_t { kError, kWarning };

struct Where {
  const char* file;
  uint32_t line;
};

void put_err(const char* text) { os_put_err(text, text_length(text)); }

void report_args(Check& check, Where where, Severity severity, const char* name, const char* format,
                 std::span<const FormatArg> args) {
  std::array<char, 1024> text;
  (void)format_text(text, format, args);
  std::span<char> line = s_check.finding;
  (void)text_copy(line, where.file);
  std::array<char, 40> head;
  (void)buf_print(head, ":%lu: %s: ", where.line, severity == Severity::kError ? "error" : "warning");
  (void)text_append(line, head.data());
  if (*name != '\0') {
    (void)text_append(line, name);
    (void)text_append(line, ": ");
  }
  (void)text_append(line, text.data());
  (void)text_append(line, "\n");  // LF, as compilers end the lines that editors and CI parse
  put_err(line.data());
  ++(severity == Severity::kError ? check.errors : check.warnings);
}

template <class... A>
void report(Check& check, Where where, Severity severity, const char* name, const char* format,
            const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  report_args(check, where, severity, name, format, list);
}

// count bytes of text for quoting in a finding: backslash, double quote and
// control bytes written as the source writes them, cut with "..." behind max
// characters.
const char* quote(std::span<char> dst, const char* text, size_t count, size_t max) {
  TextWriter out{dst};
  for (size_t i = 0; i < count && text[i] != '\0'; ++i) {
    if (i == max) {
      for (const char* dots = "..."; *dots != '\0'; ++dots) text_put(out, *dots);
      break;
    }
    const auto c = static_cast<uint8_t>(text[i]);
    const char* escape = c == '\\' ? "\\\\" : c == '"' ? "\\\"" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : nullptr;
    if (escape != nullptr) {
      for (; *escape != '\0'; ++escape) text_put(out, *escape);
    } else if (is_control(c)) {
      std::array<char, 8> octal;
      (void)buf_print(octal, "\\%03o", c);
      for (const char* at = octal.data(); *at != '\0'; ++at) text_put(out, *at);
    } else {
      text_put(out, static_cast<char>(c));
    }
  }
  (void)text_finish(out);
  return dst.data();
}

bool is_table_letter(char letter) { return letter == 'S' || letter == 'C' || letter == 'N'; }
bool in_table(char letter, uint16_t table) { return letter == 'N' || letter == kTableLetters[table]; }

size_t token_length(const char* at) {
  size_t n = 0;
  while (at[n] != '\0' && !is_delimiter(at[n])) ++n;
  return n;
}

// SM12, CM5, NM100: the line's table letter and ID as the compiler reads them.
const char* line_name(std::span<char> dst, const LineId& head) {
  (void)buf_print(dst, "%cM%u", head.letter, head.id);
  return dst.data();
}

// ---------------------------------------------------------------------------
// SOURCE alone, line by line.

// The rest of a line cut at 255 characters is a line of its own to the
// compiler: say what it makes of it.
void report_cut(Check& check, const SourceReader& reader) {
  const char* rest = reader.line.data();
  if (*rest == '\0') return;  // the line ended right at its 255th character
  std::array<char, 64> becomes;
  const char* first = skip_delimiters(rest);
  if (*first == '\0') {
    (void)text_copy(becomes, "a blank line");
  } else if (*first == ';') {
    (void)text_copy(becomes, "a comment");
  } else if (const LineId head = read_line_head(rest); !is_table_letter(head.letter)) {
    (void)text_copy(becomes, "a line of no table, skipped");
  } else if (!head.in_range) {
    (void)text_copy(becomes, "a string line with an ID of 1000 or more");
  } else {
    std::array<char, 16> name;
    (void)buf_print(becomes, "the string line %s", line_name(name, head));
  }
  std::array<char, 128> shown;
  report(check, {check.options.source, reader.number}, Severity::kError, check.cut_name.data(),
         "line longer than %u characters: the compiler cuts it, and reads the rest from character %lu on "
         "(\"%s\") as a line of its own: %s",
         kLineChars, uint32_t{kLineChars} * reader.piece + 1, quote(shown, rest, kLineChars, kSnippetChars),
         becomes.data());
}

// The first token should be the table letter, a letter and the ID's digits.
void check_first_token(Check& check, Where where, const char* line, const LineId& head, const char* name) {
  const char* first = skip_delimiters(line);
  const size_t n = token_length(first);
  bool plain = n >= 3 && is_alpha(first[1]);
  for (size_t i = 2; i < n && plain; ++i) plain = is_digit(first[i]);
  if (plain) return;
  std::array<char, 64> shown;
  report(check, where, Severity::kWarning, head.in_range ? name : "",
         "the first token \"%s\" is not a table letter, a letter and the ID's digits: the compiler takes the "
         "ID from its third character on and reads %s",
         quote(shown, first, n, kSnippetChars), head.in_range ? name : "an ID of 1000 or more");
}

// The string's closing quote, and what stands behind the string.
void check_string_token(Check& check, Where where, const LineId& head, const char* name, bool cut) {
  const char* at = head.string;
  const bool quoted = *at == '"';
  const char* end = string_token_end(at);
  if (quoted && *end == '\0') {
    if (!cut) {  // a cut line is reported as such
      report(check, where, Severity::kError, name,
             "the quoted string has no closing quote: it runs to the end of the line (a string cannot go on "
             "to the next line; \\r\\n in a string is a line break)");
    }
    return;
  }
  const char* behind = skip_delimiters(quoted ? end + 1 : end);
  if (*behind == '\0' || *behind == ';') return;  // nothing, or a note behind a ';'
  const char* hint = !quoted                              ? " (a string with spaces or commas needs quotes)"
                     : std::strchr(behind, '"') != nullptr ? " (a double quote inside a string is written \\\")"
                                                           : "";
  std::array<char, 128> shown;
  report(check, where, Severity::kWarning, name, "text behind the string is ignored: \"%s\"%s",
         quote(shown, behind, kLineChars, kSnippetChars), hint);
}

// Directives the board's formatter does not know print their letter.
void check_unknown_directives(Check& check, Where where, const char* text, const char* name) {
  std::array<CheckDirective, kCheckMaxDirectives> list;
  const uint16_t count = check_directives(text, list);
  for (uint16_t i = 0; i < count; ++i) {
    const CheckDirective& d = list[i];
    if (d.conversion != FormatConversion::kNone || d.parts.letter == '%') continue;  // "%%" is a '%'
    std::array<char, 64> shown;
    (void)quote(shown, d.at, d.length, kSnippetChars);
    if (d.parts.letter == '\0') {
      report(check, where, Severity::kWarning, name,
             "the string ends inside the directive \"%s\": the board shows nothing of it (a percent sign is "
             "written %%%%)",
             shown.data());
    } else {
      std::array<char, 16> letter;
      report(check, where, Severity::kWarning, name,
             "\"%s\" is no directive of the board's formatter: it shows \"%s\" (a percent sign is written %%%%)",
             shown.data(), quote(letter, &d.parts.letter, 1, 1));
    }
  }
}

// An ID given twice in a table: the later string wins, both take room.
void check_repeat(Check& check, Where where, const LineId& head, const char* name) {
  const CompareSource& s = check.source;
  const uint16_t id = head.id;
  const bool both = head.letter == 'N' && s.has[0][id] && s.has[1][id] && s.line[0][id] == s.line[1][id];
  for (uint16_t table = 0; table < kCompareTables; ++table) {
    if (!in_table(head.letter, table) || !s.has[table][id]) continue;
    report(check, where, Severity::kError, name,
           "ID %u of %s given twice (first on line %lu): the later string wins, both take room", id,
           both ? "both tables" : table == 0 ? "the SM table" : "the CM table", s.line[table][id]);
    if (both) return;
  }
}

// Room in the string area, taken as the compiler's pass takes it.
void take_room(Check& check, Where where, const LineId& head, const char* text, const char* name) {
  const uint32_t capacity = check.options.work_area - uint32_t{kOffsetAreaBytes};
  for (uint16_t table = 0; table < kCompareTables; ++table) {
    TableRoom& room = check.room[table];
    if (!in_table(head.letter, table) || room.given_up) continue;
    const uint32_t need = room.used + text_length(text) + 1;
    if (need <= capacity) {
      room.used = need;
      continue;
    }
    room.given_up = true;
    report(check, where, Severity::kError, name,
           "the %cM table's strings no longer fit: %,lu bytes with this one, the string area holds %,lu "
           "(work area %,lu): the compiler gives up here",
           kTableLetters[table], need, capacity, uint32_t{check.options.work_area});
  }
}

// An ID of 1000 or more: the compiler's pass gives up on it.
void report_out_of_range(Check& check, Where where, const char* line, const LineId& head) {
  const char* first = skip_delimiters(line);
  std::array<char, 64> shown;
  report(check, where, Severity::kError, quote(shown, first, token_length(first), kSnippetChars),
         head.letter == 'C' ? "an ID of 1000 or more: the compiler gives up on the CM table here"
                            : "an ID of 1000 or more: the compiler gives up on the SM table here and makes no "
                              "CM table");
  for (uint16_t table = 0; table < kCompareTables; ++table) {
    if (in_table(head.letter, table)) check.room[table].given_up = true;
  }
}

// One piece of SOURCE. The rest of a cut line is taken as the compiler takes
// it (room, repeats, its string), but judged only by the cut's finding.
void check_piece(Check& check, const SourceReader& reader) {
  const Where where{check.options.source, reader.number};
  const char* line = reader.line.data();
  const bool first_piece = reader.piece == 0;
  if (!first_piece) report_cut(check, reader);
  if (first_piece) check.cut_name[0] = '\0';
  if (!is_source_line(line)) return;
  const LineId head = read_line_head(line);
  if (!is_table_letter(head.letter)) {
    if (!first_piece) return;
    const char* first = skip_delimiters(line);
    std::array<char, 64> shown;
    report(check, where, Severity::kWarning, "",
           "line of no table: the first token \"%s\" does not begin with S, C or N, so the compiler skips "
           "the line",
           quote(shown, first, token_length(first), kSnippetChars));
    return;
  }
  std::array<char, 16> name;
  (void)line_name(name, head);
  if (first_piece) {
    check_first_token(check, where, line, head, name.data());
    if (head.in_range) (void)text_copy(check.cut_name, name.data());
  }
  if (!head.in_range) {
    report_out_of_range(check, where, line, head);
    return;
  }
  if (first_piece) check_string_token(check, where, head, name.data(), reader.filled);
  check_repeat(check, where, head, name.data());
  (void)compare_take_line(check.source, line, reader.number);
  const char* text = check.source.text[head.letter == 'C' ? 1 : 0][head.id].data();
  take_room(check, where, head, text, name.data());
  if (first_piece) check_unknown_directives(check, where, text, name.data());
}

}  // namespace

CheckArgument check_argument(const CheckDirective& d) {
  switch (d.conversion) {
    case FormatConversion::kNumber:
      return d.parts.wide ? CheckArgument::kLongNumber : CheckArgument::kNumber;
    case FormatConversion::kCharacter:
      return CheckArgument::kCharacter;
    case FormatConversion::kText:
      return CheckArgument::kText;
    case FormatConversion::kNone:
      break;
  }
  return CheckArgument::kNone;
}

bool check_same_layout(const CheckDirective& a, const CheckDirective& b) {
  // Only a positive width fills, and '0' fills only in front.
  const auto layout = [](const CheckDirective& d) {
    const FormatDirective& p = d.parts;
    const int32_t width = p.width > 0 ? p.width : 0;
    const bool number = d.conversion == FormatConversion::kNumber;
    return std::array<int32_t, 5>{width, width > 0 && p.left, width > 0 && p.zero && !p.left,
                                  number && p.group, number ? to_upper(p.letter) : 0};
  };
  return layout(a) == layout(b);
}

uint16_t check_directives(const char* text, std::span<CheckDirective> out) {
  uint16_t count = 0;
  for (const char* at = text; *at != '\0';) {
    if (*at != '%') {
      ++at;
      continue;
    }
    CheckDirective d;
    d.at = at;
    const char* next = format_read_directive(at + 1, d.parts);
    d.length = static_cast<uint16_t>(next - at);
    d.conversion = format_conversion(d.parts.letter);
    if (count < out.size()) out[count++] = d;
    if (d.parts.letter == '\0') break;  // the formatter stops there too
    at = next;
  }
  return count;
}

namespace {

// ---------------------------------------------------------------------------
// SOURCE against REFERENCE, table by table, ID by ID.

struct TableCounts {
  uint16_t translated = 0;
  uint16_t missing = 0;
  uint16_t identical = 0;
  uint16_t extra = 0;
};

// One side of an ID: its decoded string, its directives and where it stands.
struct Side {
  const char* text = "";
  uint32_t line = 0;
  std::array<CheckDirective, kCheckMaxDirectives> all;
  uint16_t count = 0;  // conversions only, moved to the front of all
};

void take_side(Side& side, const CompareSource& from, uint16_t table, uint16_t id) {
  side.text = from.text[table][id].data();
  side.line = from.line[table][id];
  const uint16_t n = check_directives(side.text, side.all);
  side.count = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (side.all[i].conversion != FormatConversion::kNone) side.all[side.count++] = side.all[i];
  }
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
  (void)quote(shown, joined.data(), sizeof joined, kListChars);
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

void compare_directives(Check& check, Where where, const char* name, const Side& src, const Side& ref) {
  bool same = src.count == ref.count;
  for (uint16_t i = 0; i < src.count && same; ++i) same = check_argument(src.all[i]) == check_argument(ref.all[i]);
  if (!same) {
    std::array<char, kListChars + 16> a, b;
    std::array<char, 512> passes;
    report(check, where, Severity::kError, name,
           "the directives %s do not match the reference's %s (line %lu): the board passes %s",
           list_directives(a, src), list_directives(b, ref), ref.line, list_arguments(passes, ref));
    return;
  }
  for (uint16_t i = 0; i < src.count; ++i) {
    if (check_same_layout(src.all[i], ref.all[i])) continue;
    std::array<char, 64> a, b;
    report(check, where, Severity::kWarning, name,
           "directive %u is \"%s\", the reference's \"%s\" (line %lu): flags or width differ", i + 1,
           quote(a, src.all[i].at, src.all[i].length, kSnippetChars),
           quote(b, ref.all[i].at, ref.all[i].length, kSnippetChars), ref.line);
  }
}

// The run of CR and LF that ends a text, as escapes ("\r\n"), or "" for none.
const char* line_break(std::span<char> dst, const char* text) {
  size_t n = std::strlen(text);
  size_t from = n;
  while (from > 0 && (text[from - 1] == '\r' || text[from - 1] == '\n')) --from;
  return quote(dst, text + from, n - from, kSnippetChars);
}

void compare_line_breaks(Check& check, Where where, const char* name, const Side& src, const Side& ref) {
  std::array<char, 64> a, b;
  if (std::strcmp(line_break(a, src.text), line_break(b, ref.text)) == 0) return;
  std::array<char, 80> ends_a, ends_b;
  const auto ends = [](std::span<char> dst, const char* run) {
    if (*run == '\0') return text_copy(dst, "without a line break");
    (void)buf_print(dst, "with \"%s\"", run);
    return dst.data();
  };
  report(check, where, Severity::kWarning, name, "the string ends %s, the reference's %s (line %lu)",
         ends(ends_a, a.data()), ends(ends_b, b.data()), ref.line);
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
bool judged_in_sm(const CompareSource& s, const CompareSource& r, uint16_t id) {
  const auto shared = [id](const CompareSource& c) {
    return c.has[0][id] == c.has[1][id] && c.line[0][id] == c.line[1][id] && (!c.has[1][id] || c.letter[1][id] == 'N');
  };
  return shared(s) && shared(r);
}

void compare_id(Check& check, uint16_t table, uint16_t id, TableCounts& counts) {
  const CompareSource& s = check.source;
  const CompareSource& r = check.reference;
  const bool repeat = table == 1 && judged_in_sm(s, r, id);
  std::array<char, 16> name;
  const char letter = s.has[table][id] ? s.letter[table][id] : r.letter[table][id];
  (void)buf_print(name, "%cM%u", letter, id);
  const Where at_source{check.options.source, s.line[table][id]};
  if (!r.has[table][id]) {
    ++counts.extra;
    if (!repeat) report(check, at_source, Severity::kWarning, name.data(), "not in the reference %s", check.options.reference);
    return;
  }
  if (!s.has[table][id]) {
    ++counts.missing;
    if (!repeat) {
      report(check, {check.options.reference, r.line[table][id]}, Severity::kWarning, name.data(), "missing in %s",
             check.options.source);
    }
    return;
  }
  static Side src, ref;  // 3 KB each, with their directives
  take_side(src, s, table, id);
  take_side(ref, r, table, id);
  if (std::strcmp(src.text, ref.text) == 0) {
    ++counts.identical;
    if (!repeat && !check.options.allow_same && has_letter(src.text)) {
      report(check, at_source, Severity::kWarning, name.data(),
             "the same string as the reference's (line %lu): not translated yet?", ref.line);
    }
    return;
  }
  ++counts.translated;
  if (repeat) return;
  compare_directives(check, at_source, name.data(), src, ref);
  compare_line_breaks(check, at_source, name.data(), src, ref);
}

void print_counts(uint16_t table, const TableCounts& c) {
  con_print("%cM table: %u translated, %u missing, %u identical, %u extra", kTableLetters[table], c.translated,
            c.missing, c.identical, c.extra);
  const uint32_t total = uint32_t{c.translated} + c.missing + c.identical;
  if (total == 0) {
    con_print(" (no IDs in the reference)\r\n");
    return;
  }
  const uint32_t tenths = uint32_t{c.translated} * 1000 / total;  // rounded down: 100.0 only when all are
  con_print(" (%lu.%lu%% translated)\r\n", tenths / 10, tenths % 10);
}

void compare_with_reference(Check& check) {
  std::array<TableCounts, kCompareTables> counts{};
  for (uint16_t table = 0; table < kCompareTables; ++table) {
    for (uint16_t id = 0; id < kMaxStringIds; ++id) {
      if (check.source.has[table][id] || check.reference.has[table][id]) compare_id(check, table, id, counts[table]);
    }
  }
  for (uint16_t table = 0; table < kCompareTables; ++table) print_counts(table, counts[table]);
}

// ---------------------------------------------------------------------------
// The command.

int usage(const char* problem, const char* word) {
  std::array<char, 512> line;
  (void)buf_print(line, "langtool check: %s%s\n", problem, word);
  put_err(line.data());
  put_err(kUsageLine);
  return kToolUsage;
}

// The work area of a build: 20000 to 65533, digits only.
bool take_work_area(const char* word, uint16_t& area) {
  uint32_t value = 0;
  for (const char* at = word; *at != '\0'; ++at) {
    if (!is_digit(*at) || value > kLargestWorkArea) return false;
    value = value * 10 + static_cast<uint32_t>(*at - '0');
  }
  if (*word == '\0' || value < kSmallestWorkArea || value > kLargestWorkArea) return false;
  area = static_cast<uint16_t>(value);
  return true;
}

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Options anywhere among the operands; "--" ends them. Returns 0 when the
// command line is understood, else the usage status.
int take_options(int count, char** words, CheckOptions& options) {
  int operands = 0;
  bool only_operands = false;
  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    if (!only_operands && word[0] == '-' && word[1] != '\0') {
      if (same(word, "--")) {
        only_operands = true;
      } else if (same(word, "--strict")) {
        options.strict = true;
      } else if (same(word, "--allow-same")) {
        options.allow_same = true;
      } else if (same(word, "--work-area") || std::strncmp(word, "--work-area=", 12) == 0) {
        const char* value = word[11] == '=' ? word + 12 : i + 1 < count ? words[++i] : "";
        if (!take_work_area(value, options.work_area))
          return usage("--work-area needs the work area of a build in bytes, 20000 to 65533: ", *value ? value : "(none)");
      } else {
        return usage("unknown option ", word);
      }
      continue;
    }
    if (operands == 0) options.source = word;
    if (operands == 1) options.reference = word;
    if (++operands > 2) return usage("more than SOURCE and REFERENCE given: ", word);
  }
  if (operands == 0) return usage("no SOURCE to check", "");
  return 0;
}

int cannot_open(const char* name) {
  std::array<char, 128> line;
  put_err(name);
  (void)buf_print(line, ": error: cannot be opened as a file (missing, unreadable or a directory)\n");
  put_err(line.data());
  return kToolUsage;
}

}  // namespace

int check_main(int count, char** words) {
  CheckOptions options;
  if (const int status = take_options(count, words, options); status != 0) return status;
  set_delimiters(kSourceDelimiters);
  SourceReader reader;
  if (!source_reader_open(reader, options.source)) return cannot_open(options.source);
  source_reader_close(reader);  // the one buffered slot serves the reference first
  s_check.reference = CompareSource{};
  if (options.reference != nullptr && !compare_read_source(options.reference, s_check.reference))
    return cannot_open(options.reference);
  s_check.source = CompareSource{};
  Check check{.options = options, .source = s_check.source, .reference = s_check.reference};
  if (!source_reader_open(reader, options.source)) return cannot_open(options.source);
  while (source_reader_next(reader)) check_piece(check, reader);
  source_reader_close(reader);
  if (options.reference != nullptr) compare_with_reference(check);
  con_print("%s: %lu error%s, %lu warning%s\r\n", options.source, check.errors, check.errors == 1 ? "" : "s",
            check.warnings, check.warnings == 1 ? "" : "s");
  if (check.errors > 0 || (options.strict && check.warnings > 0)) return kToolFailed;
  return kToolOk;
}
