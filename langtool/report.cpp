// langtool report: the command, what the page shows, and its writer.
//
// How this works: check runs first, in this process, and hands each finding
// over (so the page says exactly what check says). Then both sources are
// read once more as the compiler reads them, keeping each string as written
// beside its decoded form. The rows are the IDs of SOURCE in line order (an N
// line is one row), then the IDs only REFERENCE has, in its line order. Each
// finding goes to the row of its line; the rest are listed at the top. Only
// then is the page written, in one pass.
#include "report.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "diag.h"
#include "file_table.h"
#include "marks.h"
#include "os.h"
#include "output.h"
#include "source.h"
#include "source_reader.h"
#include "status.h"
#include "text.h"

namespace {

// The one report of the process, in static storage because it holds a full line buffer for each
// table and ID of both sources. report_gather fills it, and the page writers then take it as
// const.
Report s_report;

// --- Findings ---------------------------------------------------------------

// check's findings, which it left held in the diagnostics' store, sorted.
void take_findings(Report& r) {
  for (const DiagFinding& d : diag_sorted()) {
    // Once the array is full, the rest are only counted. They come in sorted order, so the ones
    // left out are the last of that order.
    if (r.finding_count == kReportFindings) {
      ++r.findings_dropped;
      continue;
    }
    ReportFinding& f = r.findings[r.finding_count++];
    // When SOURCE and REFERENCE compare equal, the finding counts as the source's, so that it can
    // still reach a source row.
    f.in_reference = r.options.reference != nullptr && d.where.file == r.options.reference &&
                     d.where.file != r.options.source;
    f.line = d.where.line;
    f.severity = d.severity == DiagSeverity::kError ? CheckSeverity::kError : CheckSeverity::kWarning;
    (void)text_copy(f.text, d.text);
  }
  // What the store itself had no room for is added to what did not fit here. This and the copies
  // of the texts come before diag_clear empties the store.
  r.findings_dropped += g_diag.dropped;
  diag_clear();
}

// The source's findings come before the reference's, each side by line. Equal lines fall back to
// the index, which keeps check's order and leaves no ties for std::sort to settle as it likes. The
// search in attach_findings relies on this same order.
bool before(const Report& r, uint16_t a, uint16_t b) {
  const ReportFinding& x = r.findings[a];
  const ReportFinding& y = r.findings[b];
  if (x.in_reference != y.in_reference) return !x.in_reference;
  return x.line != y.line ? x.line < y.line : a < b;
}

// --- Rows -------------------------------------------------------------------

bool in_table(char letter, uint16_t table) { return letter == 'N' || letter == (table == 0 ? 'S' : 'C'); }

// The ;!review marks waiting for the next string line, as check takes them:
// a blank line, a line of no table or one out of range ends them.
void note_review(ReportReview& pending, const char* line, uint32_t number) {
  if (source_line_kind(line) == SourceLineKind::kBlank) {
    pending = ReportReview{};
    return;
  }
  // Any other comment line leaves the waiting marks as they are.
  if (mark_of(line) != MarkKind::kReview) return;
  if (pending.line == 0) {
    pending.line = number;
  } else {
    (void)text_append(pending.notes, "\n");
  }
  (void)text_append(pending.notes, mark_text(line));
}

// One source once more, keeping each string as written and, when review is
// given, the marks above it; false when a read failed.
bool read_written(const char* name, DecodedSource& into,
                  std::array<std::array<std::array<char, kLineBytes>, kMaxStringIds>, kTables>& written,
                  std::array<std::array<ReportReview, kMaxStringIds>, kTables>* review) {
  decoded_clear(into);
  SourceReader reader;
  if (!source_reader_open(reader, name)) return false;
  // Being static, it outlives the call, so it is emptied here: marks left at the end of one source
  // must not pass to the first string of the next.
  static ReportReview pending;
  pending = ReportReview{};
  while (source_reader_next(reader)) {
    const char* line = reader.line.data();
    // A line too long for the buffer comes in pieces. Only the first may set, hand over or end the
    // marks; otherwise the tail of a long comment could pass for a blank line or a mark of its
    // own.
    const bool first_piece = reader.piece == 0;
    if (!is_source_line(line)) {
      if (first_piece) note_review(pending, line, reader.number);
      continue;
    }
    const LineId head = decoded_take_line(into, line, reader.number);
    if (!head.in_range || (head.letter != 'S' && head.letter != 'C' && head.letter != 'N')) {
      if (first_piece) pending = ReportReview{};
      continue;
    }
    const char* end = string_token_end(head.string);
    // The closing quote belongs to the string as written. With "Yes" in quotes, an end that stands
    // on the second quote moves one on, and five characters are copied instead of four.
    if (*head.string == '"' && *end == '"') ++end;
    // An N line goes into both tables, text and marks alike. The marks are assigned even when none
    // wait, so a later line for the same ID does not keep those of an earlier one.
    for (uint16_t table = 0; table < kTables; ++table) {
      if (!in_table(head.letter, table)) continue;
      (void)text_copy_max(written[table][head.id], head.string, static_cast<int>(end - head.string));
      if (review != nullptr && first_piece) (*review)[table][head.id] = pending;
    }
    if (first_piece) pending = ReportReview{};
  }
  const bool ok = !reader.failed;
  source_reader_close(reader);
  return ok;
}

// An N line that filled both tables, and still fills both.
bool shared(const DecodedSource& c, uint16_t id) {
  return c.has[0][id] && c.has[1][id] && c.line[0][id] == c.line[1][id] && c.letter[0][id] == 'N';
}

// The order of the tests matters: a row exists only when one side has its ID, so an ID missing
// from the source must come from the reference. The last test compares decoded texts, so two
// spellings that decode alike count as the same.
ReportKind kind_of(const Report& r, uint16_t table, uint16_t id) {
  const DecodedSource& s = r.source;
  const DecodedSource& ref = r.reference;
  if (r.options.reference == nullptr) return ReportKind::kOwn;
  if (!s.has[table][id]) return ReportKind::kUntranslated;
  if (!ref.has[table][id]) return ReportKind::kExtra;
  return text_equal(decoded_text(s, table, id), decoded_text(ref, table, id)) ? ReportKind::kSame
                                                                              : ReportKind::kTranslated;
}

// Each table and ID gives at most one row, which bounds row_count. A line of 0 means that side
// lacks the string, and attach_findings relies on that. The row's id and index must be set before
// report_text is called, since it looks the string up by them. The width is the source text's, or
// the reference's when the source has none.
void add_row(Report& r, char letter, uint16_t table, uint16_t id) {
  const DecodedSource& s = r.source;
  ReportRow& row = r.rows[r.row_count++];
  row.table = letter;
  row.id = id;
  row.index = table;
  row.line = s.has[table][id] ? s.line[table][id] : 0;
  row.reference_line = r.reference.has[table][id] ? r.reference.line[table][id] : 0;
  row.kind = kind_of(r, table, id);
  row.width = screen_width(report_text(r, row, s.has[table][id]));
}

// The source's IDs, then those only the reference has; each side in its line order.
void gather_rows(Report& r) {
  // The second pass appends behind the first and sorts only from `first` on, so the source's rows
  // stay in front.
  for (bool from_source : {true, false}) {
    const DecodedSource& c = from_source ? r.source : r.reference;
    const uint16_t first = r.row_count;
    for (uint16_t id = 0; id < kMaxStringIds; ++id) {
      const auto wanted = [&](uint16_t table) {
        return c.has[table][id] && (from_source || !r.source.has[table][id]);
      };
      // Both halves must still be wanted for a single row. If the source has only S 5 and the
      // reference has N 5, the second pass adds just a C row for 5.
      if (wanted(0) && wanted(1) && shared(c, id)) {
        add_row(r, 'N', 0, id);
        continue;
      }
      if (wanted(0)) add_row(r, 'S', 0, id);
      if (wanted(1)) add_row(r, 'C', 1, id);
    }
    const auto line_of = [from_source](const ReportRow& row) {
      return from_source ? row.line : row.reference_line;
    };
    // Rows went in by ID, then table; that order breaks ties, so a plain sort
    // serves (a stable sort takes a heap buffer, and the C++ runtime's start
    // with it).
    std::sort(r.rows.begin() + first, r.rows.begin() + r.row_count,
              [&](const ReportRow& a, const ReportRow& b) {
                if (line_of(a) != line_of(b)) return line_of(a) < line_of(b);
                return a.id != b.id ? a.id < b.id : a.index < b.index;
              });
  }
}

// Each row takes the findings of its line: the source's, or for a row the
// source lacks, the reference's.
void attach_findings(Report& r) {
  // Only the indexes are sorted; the findings stay where they are, and `attached` goes by the
  // index of the finding, not by its place in the order.
  for (uint16_t i = 0; i < r.finding_count; ++i) r.order[i] = i;
  std::sort(r.order.begin(), r.order.begin() + r.finding_count,
            [&r](uint16_t a, uint16_t b) { return before(r, a, b); });
  for (uint16_t k = 0; k < r.row_count; ++k) {
    ReportRow& row = r.rows[k];
    const bool in_reference = row.line == 0;
    const uint32_t line = in_reference ? row.reference_line : row.line;
    const auto* begin = r.order.begin();
    const auto* end = r.order.begin() + r.finding_count;
    const auto* at = std::lower_bound(begin, end, line, [&](uint16_t f, uint32_t l) {
      const ReportFinding& x = r.findings[f];
      return x.in_reference != in_reference ? !x.in_reference : x.line < l;
    });
    row.first_finding = static_cast<uint16_t>(at - begin);
    for (; at != end && r.findings[*at].in_reference == in_reference && r.findings[*at].line == line; ++at) {
      r.attached[*at] = true;
      ++row.finding_count;
      ++(r.findings[*at].severity == CheckSeverity::kError ? row.errors : row.warnings);
    }
  }
}

// Runs after attach_findings, whose errors and warnings per row it adds up. Both sides' texts are
// played on the screen, and each sequence it does not know counts as a warning.
void count_tables(Report& r) {
  for (uint16_t k = 0; k < r.row_count; ++k) {
    ReportRow& row = r.rows[k];
    static Screen screen;
    for (bool side : {true, false}) {
      screen_clear(screen);
      screen_play(screen, report_text(r, row, side));
      row.screen_findings = static_cast<uint16_t>(row.screen_findings + screen.unknown);
    }
    for (uint16_t table = 0; table < kTables; ++table) {
      // An N row counts in both tables, its findings too: one error there adds one to each table's
      // errors.
      if (!in_table(row.table, table)) continue;
      ReportTable& t = r.tables[table];
      // The kind is worked out again for each table, because row.kind of an N row speaks for table
      // 0 only and the reference may have different S and C strings. A kExtra string adds to none
      // of the three string counts.
      const ReportKind kind = kind_of(r, table, row.id);
      if (kind == ReportKind::kTranslated || kind == ReportKind::kOwn) ++t.translated;
      if (kind == ReportKind::kSame) ++t.same;
      if (kind == ReportKind::kUntranslated) ++t.untranslated;
      if (report_review(r, row).line != 0) ++t.review;
      t.errors += row.errors;
      t.warnings += row.warnings + row.screen_findings;
    }
  }
}

// --- The command ------------------------------------------------------------

int usage(const char* problem, const char* word) {
  diag_usage("%s%s", problem, word);
  return kToolUsage;
}

// Returns 0 or the usage status. A lone "-" is an operand, as is every word after "--". The word
// after -o is taken as the file name even if it starts with a dash, and the last -o wins.
int take_options(int count, char** words, ReportOptions& options) {
  int operands = 0;
  bool only_operands = false;
  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    if (!only_operands && word[0] == '-' && word[1] != '\0') {
      if (text_equal(word, "--")) {
        only_operands = true;
      } else if (text_equal(word, "--json")) {
        options.json = true;
      } else if (text_equal(word, "-o") || text_equal(word, "--output")) {
        if (i + 1 == count) return usage("-o needs the name of the file to write", "");
        options.output = words[++i];
      } else {
        return usage("unknown option ", word);
      }
      continue;
    }
    if (operands == 0) options.source = word;
    if (operands == 1) options.reference = word;
    if (++operands > 2) return usage("more than SOURCE and REFERENCE given: ", word);
  }
  if (operands == 0) return usage("no SOURCE to report on", "");
  return 0;
}

}  // namespace

// The buffer is emptied even after a failed write, so report_put_bytes always finds room and the
// page writers need not check. Once a write has failed, the rest of the page is dropped, and the
// failure is left for output_commit to report.
void report_flush(ReportOut& out) {
  if (out.file == nullptr) {
    for (uint16_t i = 0; i < out.fill; ++i) os_putc(static_cast<uint8_t>(out.buffer[i]));
  } else if (!out.failed && !output_write(*out.file, out.buffer.data(), out.fill)) {
    out.failed = true;
  }
  out.fill = 0;
}

namespace {

void write_page(ReportOut& out, const Report& r) {
  if (r.options.json) {
    report_write_json(out, r);
  } else {
    report_write_html(out, r);
  }
  // Sends the last, partly filled buffer, which nothing else would write.
  report_flush(out);
}

// The page goes through the -o output: replaced whole, or written straight
// through to a FIFO or device, and never over one of the inputs.
int write_file(const Report& r) {
  static Output file;
  file = Output{};
  const std::array<const char*, 2> inputs = {r.options.source, r.options.reference};
  // Without a REFERENCE the second entry is null, so the span leaves it out.
  const std::span<const char* const> named(inputs.data(), r.options.reference != nullptr ? 2 : 1);
  if (const int status = output_prepare(file, r.options.output, named); status != kToolOk) return status;
  if (!output_open(file)) return kToolCannotWrite;
  static ReportOut out;
  out = ReportOut{};
  out.file = &file;
  write_page(out, r);
  if (!output_commit(file)) {
    output_discard(file);
    return kToolCannotWrite;
  }
  return kToolOk;
}

}  // namespace

// --- The writer ---------------------------------------------------------------

void report_put_bytes(ReportOut& out, const char* text, size_t count) {
  // Flushing before the store keeps fill within the buffer, and a text longer than the buffer
  // simply goes out in several parts.
  for (size_t i = 0; i < count; ++i) {
    if (out.fill == out.buffer.size()) report_flush(out);
    out.buffer[out.fill++] = text[i];
  }
}

void report_put(ReportOut& out, const char* text) { report_put_bytes(out, text, std::strlen(text)); }

// The array's address does not depend on its contents, so it does not matter which argument is
// evaluated first: the bytes are there by the time they are put.
void report_put_glyph(ReportOut& out, uint8_t byte) {
  std::array<char, 3> bytes;
  report_put_bytes(out, bytes.data(), screen_glyph_utf8(byte, bytes));
}

// Stops at count or at a NUL, whichever is first. Both kinds of quote are escaped, so the text
// also fits inside an attribute value. Control bytes and those from 0x7F up appear as the glyph
// the screen has for them.
void report_put_html(ReportOut& out, const char* text, size_t count) {
  for (size_t i = 0; i < count && text[i] != '\0'; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    const char* entity = c == '&'    ? "&amp;"
                         : c == '<'  ? "&lt;"
                         : c == '>'  ? "&gt;"
                         : c == '"'  ? "&quot;"
                         : c == '\'' ? "&#39;"
                                     : nullptr;
    if (entity != nullptr) {
      report_put(out, entity);
    } else if (c >= 0x20 && c < 0x7F) {
      report_put_bytes(out, text + i, 1);
    } else {
      report_put_glyph(out, c);
    }
  }
}

void report_put_json(ReportOut& out, const char* text, size_t count) {
  for (size_t i = 0; i < count && text[i] != '\0'; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '"' || c == '\\') {
      const char pair[] = {'\\', static_cast<char>(c)};
      report_put_bytes(out, pair, 2);
    } else if (c < 0x20 || c == 0x7F) {
      report_print(out, "\\u%04X", c);
    } else if (c >= 0x80) {
      report_put_glyph(out, c);
    } else {
      report_put_bytes(out, text + i, 1);
    }
  }
}

const char* report_text(const Report& r, const ReportRow& row, bool source) {
  const DecodedSource& c = source ? r.source : r.reference;
  return c.has[row.index][row.id] ? decoded_text(c, row.index, row.id) : "";
}

// The check of `has` is needed: report_gather clears the decoded sources but not the written
// texts, so an entry without it may be left from an earlier run.
const char* report_written(const Report& r, const ReportRow& row, bool source) {
  const DecodedSource& c = source ? r.source : r.reference;
  if (!c.has[row.index][row.id]) return "";
  return (source ? r.source_written : r.reference_written)[row.index][row.id].data();
}

// Marks are read from the source only. A row it lacks gets the empty record, whose line of 0 means
// no mark.
const ReportReview& report_review(const Report& r, const ReportRow& row) {
  static const ReportReview none;
  return r.source.has[row.index][row.id] ? r.review[row.index][row.id] : none;
}

// Steps `at` through the joined notes and skips empty ones: "fix\n\nlong" gives "fix" with length
// 3, then "long" with length 4, then false. A note is not ended by a NUL, so the caller must use
// the length.
bool report_next_note(const char*& at, const char*& note, size_t& length) {
  while (*at == '\n') ++at;
  if (*at == '\0') return false;
  note = at;
  const char* end = std::strchr(at, '\n');
  length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
  at += length;
  return true;
}

// Plays the reference's text, then the source's, and hands each unknown sequence to `take`. The
// message lives in a local buffer that the next one overwrites, so `take` must copy what it wants
// to keep.
void report_sequence_findings(const Report& r, const ReportRow& row, ReportTake take, void* context) {
  static Screen screen;
  std::array<char, 64> name;
  (void)buf_print(name, "%cM%u", row.table, row.id);
  for (bool source : {false, true}) {
    const char* text = report_text(r, row, source);
    screen_clear(screen);
    screen_play(screen, text);
    const uint32_t line = source ? row.line : row.reference_line;
    std::array<char, 160> said;
    for (uint16_t i = 0; i < screen.unknown && i < kScreenFindings; ++i) {
      std::array<char, 64> shown;
      const ScreenFinding& f = screen.findings[i];
      (void)buf_print(said,
                      "%s: the callers' terminal knows no sequence \"%s\": the screen shows a mark there",
                      name.data(), check_quote(shown, text + f.at, f.length, kCheckSnippetChars));
      take(context, !source, line, said.data());
    }
    // The screen counts every unknown sequence but records only the first kScreenFindings; three
    // beyond that give one closing line with "and 3 more".
    if (screen.unknown > kScreenFindings) {
      (void)buf_print(said, "%s: and %u more sequences the terminal does not know", name.data(),
                      screen.unknown - kScreenFindings);
      take(context, !source, line, said.data());
    }
  }
}

// The entries are indexes into r.findings, and the span points into r.order, so it holds only
// until the next report_gather.
std::span<const uint16_t> report_row_findings(const Report& r, const ReportRow& row) {
  return {r.order.data() + row.first_finding, row.finding_count};
}

int report_gather(Report& r, const ReportOptions& options) {
  r.options = options;
  r.row_count = 0;
  r.finding_count = 0;
  r.findings_dropped = 0;
  r.attached.fill(false);
  r.tables.fill(ReportTable{});
  const CheckOptions check{.source = options.source, .reference = options.reference};
  CheckSummary summary;
  // Findings are held while check runs, so that take_findings can collect them from the store.
  diag_hold(true);
  const int status = check_run(check, summary);
  diag_hold(false);
  if (status != kToolOk) return status;
  take_findings(r);
  using Reviews = decltype(r.review);
  for (const auto& [name, into, written, review] :
       {std::tuple{options.source, &r.source, &r.source_written, &r.review},
        std::tuple{options.reference, &r.reference, &r.reference_written, static_cast<Reviews*>(nullptr)}}) {
    // Cleared even when no name was given: without a REFERENCE its tables must read as empty,
    // since the rows and texts are looked up in both.
    decoded_clear(*into);
    if (review != nullptr) review->fill({});
    if (name != nullptr && !read_written(name, *into, *written, review)) {
      diag_cannot_read(name);  // it was whole a moment ago: a report of part of it would mislead
      return kToolCannotRead;
    }
  }
  // The order is fixed: findings are matched by the lines of the rows, and the totals need the
  // findings already attached.
  gather_rows(r);
  attach_findings(r);
  count_tables(r);
  return kToolOk;
}

// Nothing of the page is written until everything has been gathered, so a source that cannot be
// read leaves no partial page and the -o file untouched.
int report_main(int count, char** words) {
  ReportOptions options;
  if (const int status = take_options(count, words, options); status != 0) return status;
  if (const int status = report_gather(s_report, options); status != 0) return status;
  if (options.output != nullptr) return write_file(s_report);
  static ReportOut out;
  out = ReportOut{};
  write_page(out, s_report);
  return kToolOk;
}
