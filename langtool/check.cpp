// langtool check: the command, and SOURCE alone.
//
// How this works: the REFERENCE, if any, is read first into the decoded copy
// that compare uses. Then SOURCE is walked once, piece by piece as the
// compiler's line reader hands its lines out (source_reader): each line is
// judged as it comes (cut, table letter, first token, ID, quote, text behind
// the string, directives), entered into a decoded copy of its own, and
// counted against the string area of each table it belongs to, in the order
// and sizes the compiler's pass stores it. Last, check_reference.cpp walks
// both copies table by table, ID by ID.
#include "check.h"

#include <cstring>

#include "charset.h"
#include "diag.h"
#include "encoding.h"
#include "file_table.h"
#include "marks.h"
#include "source.h"
#include "source_decoded.h"
#include "source_reader.h"
#include "status.h"
#include "text.h"
#include "token.h"

#ifndef LANGCOMP_WORK_AREA_BYTES
#error "LANGCOMP_WORK_AREA_BYTES is the work area of the default compiler; the build sets it"
#endif

namespace {

constexpr uint16_t kDefaultWorkArea = LANGCOMP_WORK_AREA_BYTES;
static_assert(kDefaultWorkArea > kOffsetAreaBytes && kDefaultWorkArea <= kMaxWorkArea);

// The decoded copies, and one finding's line as it is put together.
// The run's marks and encoding scan; the decoded copies are the two slots.
struct CheckWork {
  CheckMarks marks;
  Utf8Scan utf8;  // of SOURCE's bytes, every line
};
CheckWork s_check;

bool is_table_letter(char letter) {
  return letter == kTableKinds[0].letter || letter == kTableKinds[1].letter || letter == kBothTablesLetter;
}

size_t token_length(const char* at) {
  size_t n = 0;
  while (at[n] != '\0' && !is_delimiter(at[n])) ++n;
  return n;
}

// SM12, CM5, NM100: the line's table letter and ID as the compiler reads them.
const char* line_name(std::span<char> dst, const LineId& head) {
  return check_id_name(dst, head.letter, head.id);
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
  check_report(
      check, {check.options.source, reader.number}, CheckSeverity::kError, check.cut_name.data(),
      "line longer than %u characters: the compiler cuts it, and reads the rest from character %lu on "
      "(\"%s\") as a line of its own: %s",
      kLineChars, uint32_t{kLineChars} * reader.piece + 1,
      check_show(shown, rest, kLineChars, kCheckSnippetChars), becomes.data());
}

// The first token should be the table letter, a letter and the ID's digits.
void check_first_token(Check& check, CheckWhere where, const char* line, const LineId& head,
                       const char* name) {
  const char* first = skip_delimiters(line);
  const size_t n = token_length(first);
  bool plain = n >= 3 && is_alpha(first[1]);
  for (size_t i = 2; i < n && plain; ++i) plain = is_digit(first[i]);
  if (plain) return;
  std::array<char, 64> shown;
  check_report(
      check, where, CheckSeverity::kWarning, head.in_range ? name : "",
      "the first token \"%s\" is not a table letter, a letter and the ID's digits: the compiler takes the "
      "ID from its third character on and reads %s",
      check_show(shown, first, n, kCheckSnippetChars), head.in_range ? name : "an ID of 1000 or more");
}

// The string's closing quote, and what stands behind the string.
void check_string_token(Check& check, CheckWhere where, const LineId& head, const char* name, bool cut) {
  const char* at = head.string;
  const bool quoted = *at == '"';
  const char* end = string_token_end(at);
  if (quoted && *end == '\0') {
    if (cut) return;  // a cut line is reported as such
    // A quote at the end behind a backslash belongs to the string.
    const size_t n = std::strlen(at);
    const bool kept_open = n >= 3 && at[n - 1] == '"' && at[n - 2] == '\\';
    check_report(check, where, CheckSeverity::kError, name,
                 "the quoted string has no closing quote: it runs to the end of the line (%s)",
                 kept_open ? "the quote at its end stands behind a backslash and belongs to the string; a "
                             "backslash that ends a string is written \\134"
                           : "a string cannot go on to the next line; \\r\\n in a string is a line break");
    return;
  }
  const char* behind = skip_delimiters(quoted ? end + 1 : end);
  if (*behind == '\0' || *behind == ';') return;  // nothing, or a note behind a ';'
  const char* hint = !quoted ? " (a string with spaces or commas needs quotes)"
                     : std::strchr(behind, '"') != nullptr
                         ? " (a double quote inside a string is written \\\")"
                         : "";
  std::array<char, 128> shown;
  check_report(check, where, CheckSeverity::kWarning, name, "text behind the string is ignored: \"%s\"%s",
               check_show(shown, behind, kLineChars, kCheckSnippetChars), hint);
}

// Directives the board's formatter does not know print their letter.
void check_unknown_directives(Check& check, CheckWhere where, const char* text, const char* name) {
  CheckDirective d;
  for (const char* at = text; check_next_directive(at, d);) {
    if (d.conversion != FormatConversion::kNone || d.parts.letter == '%') continue;  // "%%" is a '%'
    std::array<char, 64> shown;
    (void)check_quote(shown, d.at, d.length, kCheckSnippetChars);
    if (d.parts.letter == '\0') {
      check_report(
          check, where, CheckSeverity::kWarning, name,
          "the string ends inside the directive \"%s\": the board shows nothing of it (a percent sign is "
          "written %%%%)",
          shown.data());
    } else {
      std::array<char, 16> letter;
      check_report(
          check, where, CheckSeverity::kWarning, name,
          "\"%s\" is no directive of the board's formatter: it shows \"%s\" (a percent sign is written %%%%)",
          shown.data(), check_quote(letter, &d.parts.letter, 1, 1));
    }
  }
}

// An ID given twice in a table: the later string wins, both take room.
void check_repeat(Check& check, CheckWhere where, const LineId& head, const char* name) {
  const DecodedSource& s = check.source;
  const uint16_t id = head.id;
  const bool both =
      head.letter == kBothTablesLetter && s.has[0][id] && s.has[1][id] && s.line[0][id] == s.line[1][id];
  for (uint16_t table = 0; table < kTables; ++table) {
    if (!decoded_in_table(head.letter, table) || !s.has[table][id]) continue;
    check_report(check, where, CheckSeverity::kError, name,
                 "ID %u of %s given twice (first on line %lu): the later string wins, both take room", id,
                 both         ? "both tables"
                 : table == 0 ? "the SM table"
                              : "the CM table",
                 s.line[table][id]);
    if (both) return;
  }
}

// Room in the string area, taken as the compiler's pass takes it.
void take_room(Check& check, CheckWhere where, const LineId& head, const char* text, const char* name) {
  const uint32_t capacity = check.options.work_area - uint32_t{kOffsetAreaBytes};
  for (uint16_t table = 0; table < kTables; ++table) {
    CheckRoom& room = check.room[table];
    if (!decoded_in_table(head.letter, table) || room.given_up) continue;
    const uint32_t need = room.used + static_cast<uint32_t>(std::strlen(text)) + 1;
    if (need <= capacity) {
      room.used = need;
      continue;
    }
    room.given_up = true;
    check_report(
        check, where, CheckSeverity::kError, name,
        "the %cM table's strings no longer fit: %,lu bytes with this one, the string area holds %,lu "
        "(work area %,lu): the compiler gives up here",
        kTableKinds[table].letter, need, capacity, uint32_t{check.options.work_area});
  }
}

// An ID of 1000 or more: the compiler's pass gives up on it.
void report_out_of_range(Check& check, CheckWhere where, const char* line, const LineId& head) {
  const char* first = skip_delimiters(line);
  std::array<char, 64> shown;
  check_report(check, where, CheckSeverity::kError,
               check_show(shown, first, token_length(first), kCheckSnippetChars),
               decoded_table_of(head.letter) == 1
                   ? "an ID of 1000 or more: the compiler gives up on the CM table here"
                   : "an ID of 1000 or more: the compiler gives up on the SM table here and makes no "
                     "CM table");
  for (uint16_t table = 0; table < kTables; ++table) {
    if (decoded_in_table(head.letter, table)) check.room[table].given_up = true;
  }
}

// The compiler takes the three bytes as part of the first line's first token.
void report_bom(Check& check, CheckWhere where, const char* line) {
  std::array<char, 64> shown;
  check_report(
      check, where, CheckSeverity::kError, "",
      "the file begins with a UTF-8 byte-order mark (EF BB BF): the compiler reads it as part of the "
      "first token, so this line is skipped (\"%s\"); save the file without it, in the board's code "
      "page",
      check_show(shown, line + 3, kLineChars, kCheckSnippetChars));
}

// Bytes above 127 that all form UTF-8 sequences: an editor's UTF-8, which
// the board would show as two or three code-page characters each.
void report_utf8(Check& check) {
  const Utf8Scan& scan = s_check.utf8;
  if (!encoding_looks_utf8(scan)) return;
  const char* page = check.options.charset != nullptr ? check.options.charset : "CP437";
  check_report(check, {check.options.source, scan.first_line}, CheckSeverity::kWarning, "",
               "the bytes above 127 on this line and %lu more form UTF-8 sequences: the file looks saved as "
               "UTF-8, but the board shows code-page bytes (%s); convert it with iconv -f UTF-8 -t %s",
               scan.utf8_lines - 1, page, page);
}

// A mark (marks.h) waits for the next string line; a blank line ends it.
void note_mark(Check& check, const SourceReader& reader) {
  CheckMarks& m = check.marks;
  const char* line = reader.line.data();
  if (source_line_kind(line) == SourceLineKind::kBlank) {
    m.pending_same = false;
    m.pending_review = 0;
    return;
  }
  const MarkKind kind = mark_of(line);
  if (kind == MarkKind::kSame) m.pending_same = true;
  if (kind == MarkKind::kReview && m.pending_review == 0) m.pending_review = reader.number;
}

// The marks waiting go to the string line that follows them.
void take_marks(Check& check, CheckWhere where, const LineId& head, const char* name) {
  CheckMarks& m = check.marks;
  for (uint16_t table = 0; table < kTables; ++table) {
    if (decoded_in_table(head.letter, table)) m.same[table][head.id] = m.pending_same;
  }
  if (m.pending_review != 0) {
    ++m.reviews;
    check_report(check, where, CheckSeverity::kWarning, name,
                 "needs review (marked on line %lu); remove the mark to accept the line", m.pending_review);
  }
  m.pending_same = false;
  m.pending_review = 0;
}

void drop_marks(Check& check) {
  check.marks.pending_same = false;
  check.marks.pending_review = 0;
}

// One piece of SOURCE. The rest of a cut line is taken as the compiler takes
// it (room, repeats, its string), but judged only by the cut's finding.
void check_piece(Check& check, const SourceReader& reader) {
  const CheckWhere where{check.options.source, reader.number};
  const char* line = reader.line.data();
  const bool first_piece = reader.piece == 0;
  encoding_scan(s_check.utf8, line, reader.number);
  if (reader.number == 1 && first_piece && encoding_has_bom(line)) {
    report_bom(check, where, line);
    return;
  }
  if (!first_piece) report_cut(check, reader);
  if (first_piece) check.cut_name[0] = '\0';
  if (!is_source_line(line)) {
    if (first_piece) note_mark(check, reader);
    return;
  }
  const LineId head = read_line_head(line);
  if (!is_table_letter(head.letter)) {
    if (!first_piece) return;
    drop_marks(check);
    const char* first = skip_delimiters(line);
    std::array<char, 64> shown;
    check_report(
        check, where, CheckSeverity::kWarning, "",
        "line of no table: the first token \"%s\" does not begin with S, C or N, so the compiler skips "
        "the line",
        check_show(shown, first, token_length(first), kCheckSnippetChars));
    return;
  }
  std::array<char, 16> name;
  (void)line_name(name, head);
  if (first_piece) {
    check_first_token(check, where, line, head, name.data());
    if (head.in_range) (void)text_copy(check.cut_name, name.data());
  }
  if (!head.in_range) {
    drop_marks(check);
    report_out_of_range(check, where, line, head);
    return;
  }
  if (first_piece) take_marks(check, where, head, name.data());
  if (first_piece) check_string_token(check, where, head, name.data(), reader.filled);
  check_repeat(check, where, head, name.data());
  (void)decoded_take_line(check.source, line, reader.number);
  const char* text = decoded_text(check.source, decoded_table_of(head.letter), head.id);
  take_room(check, where, head, text, name.data());
  if (first_piece) check_unknown_directives(check, where, text, name.data());
}

// ---------------------------------------------------------------------------
// The command.

int usage(const char* problem, const char* word) {
  diag_usage("%s%s", problem, word);
  return kToolUsage;
}

bool known_charset(const char* name) {
  Charset charset;
  const bool known = charset_open(charset, name) == CharsetOpen::kOk;
  charset_close(charset);
  return known;
}

int work_area_usage(const char* value) {
  diag_usage("--work-area needs the work area of a build in bytes, %u to %u: %s", kMinWorkArea, kMaxWorkArea,
             *value != '\0' ? value : "(none)");
  return kToolUsage;
}

// The work area of a build: kMinWorkArea to kMaxWorkArea, digits only.
bool take_work_area(const char* word, uint16_t& area) {
  uint32_t value = 0;
  for (const char* at = word; *at != '\0'; ++at) {
    if (!is_digit(*at) || value > kMaxWorkArea) return false;
    value = value * 10 + static_cast<uint32_t>(*at - '0');
  }
  if (*word == '\0' || value < kMinWorkArea || value > kMaxWorkArea) return false;
  area = static_cast<uint16_t>(value);
  return true;
}

// Options anywhere among the operands; "--" ends them. Returns 0 when the
// command line is understood, else the usage status.
int take_options(int count, char** words, CheckOptions& options) {
  int operands = 0;
  bool only_operands = false;
  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    if (!only_operands && word[0] == '-' && word[1] != '\0') {
      if (text_equal(word, "--")) {
        only_operands = true;
      } else if (text_equal(word, "--strict")) {
        options.strict = true;
      } else if (text_equal(word, "--allow-same")) {
        options.allow_same = true;
      } else if (text_equal(word, "--charset")) {
        if (i + 1 == count) return usage("a code page must follow ", word);
        options.charset = words[++i];
        if (!known_charset(options.charset)) return usage("no code page iconv knows: ", options.charset);
      } else if (text_equal(word, "--work-area") || std::strncmp(word, "--work-area=", 12) == 0) {
        const char* value = word[11] == '=' ? word + 12 : i + 1 < count ? words[++i] : "";
        if (!take_work_area(value, options.work_area)) return work_area_usage(value);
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
  diag_cannot_open(name);
  return kToolCannotRead;
}

// Findings over part of a source would pass it for what it is not.
int cannot_read(const char* name) {
  diag_clear();
  diag_cannot_read(name);
  return kToolCannotRead;
}

}  // namespace

const char* check_id_name(std::span<char> dst, char letter, uint16_t id) {
  std::array<char, 8> digits{};
  size_t n = 0;
  for (uint16_t rest = id; n == 0 || rest != 0; rest = static_cast<uint16_t>(rest / 10))
    digits[n++] = static_cast<char>('0' + rest % 10);
  TextWriter out{dst};
  text_put(out, letter);
  text_put(out, 'M');
  while (n > 0) text_put(out, digits[--n]);
  (void)text_finish(out);
  return dst.data();
}

void check_report_args(Check& check, CheckWhere where, CheckSeverity severity, const char* name,
                       const char* format, std::span<const FormatArg> args) {
  diag_finding_args(where, severity, name, format, args);
  ++(severity == CheckSeverity::kError ? check.errors : check.warnings);
}

int check_run(const CheckOptions& given, CheckSummary& summary) {
  CheckOptions options = given;
  if (options.work_area == 0) options.work_area = kDefaultWorkArea;
  set_delimiters(kSourceDelimiters);
  diag_set_charset(options.charset);
  SourceReader reader;
  if (!source_reader_open(reader, options.source)) return cannot_open(options.source);
  source_reader_close(reader);      // the one buffered slot serves the reference first
  diag_order_file(options.source);  // its findings first, then the reference's
  if (options.reference != nullptr) diag_order_file(options.reference);
  DecodedSource& reference = decoded_slot(0);
  DecodedSource& source = decoded_slot(1);
  decoded_clear(reference);  // empty without a REFERENCE
  if (options.reference != nullptr && !decoded_read(options.reference, reference))
    return cannot_open(options.reference);
  if (options.reference != nullptr && reference.read_failed) return cannot_read(options.reference);
  decoded_clear(source);
  s_check.marks = CheckMarks{};
  s_check.utf8 = Utf8Scan{};
  Check check{.options = options, .marks = s_check.marks, .source = source, .reference = reference};
  if (!source_reader_open(reader, options.source)) return cannot_open(options.source);
  while (source_reader_next(reader)) check_piece(check, reader);
  const bool read_failed = reader.failed;
  source_reader_close(reader);
  if (read_failed) return cannot_read(options.source);
  report_utf8(check);
  if (options.reference != nullptr) check_against_reference(check);
  summary = CheckSummary{.errors = check.errors,
                         .warnings = check.warnings,
                         .against_reference = options.reference != nullptr,
                         .tables = check.counts,
                         .reviews = check.marks.reviews};
  return kToolOk;
}

int check_main(int count, char** words) {
  CheckOptions options{.work_area = kDefaultWorkArea};
  if (const int status = take_options(count, words, options); status != 0) return status;
  CheckSummary summary;
  if (const int status = check_run(options, summary); status != kToolOk) return status;
  diag_flush();
  if (summary.against_reference) {
    for (uint16_t table = 0; table < kTables; ++table) check_print_counts(table, summary.tables[table]);
  }
  const uint32_t errors = summary.errors;
  const uint32_t warnings = summary.warnings;
  con_text(options.source);
  con_print(": %lu error%s, %lu warning%s", errors, errors == 1 ? "" : "s", warnings,
            warnings == 1 ? "" : "s");
  if (summary.reviews != 0) con_print(" (%lu marked for review)", summary.reviews);
  con_print("\r\n");
  if (errors > 0 || (options.strict && warnings > 0)) return kToolFailed;
  return kToolOk;
}
