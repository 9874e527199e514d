// langtool report: one self-contained HTML page (or JSON) of a language
// source, string by string as the callers' screen shows it, against its
// reference when one is given.
//
//   langtool report [--json] SOURCE [REFERENCE] [-o FILE]
//
// The page needs no network and no other file. Every byte that comes from a
// source is escaped in it, so no source text can add markup or script. The
// exit status is 0 when the page is written, whatever the findings; a
// source that cannot be read or an output that cannot be written gets its
// status of the one contract (status.h), with its message.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "check.h"
#include "screen.h"
#include "source_decoded.h"

inline constexpr uint16_t kReportRows = 2 * kMaxStringIds;  // every ID of both tables
inline constexpr uint16_t kReportFindings = 8192;           // kept with their text; more are counted
inline constexpr uint16_t kReportFindingChars = 320;

enum class ReportKind : uint8_t {
  kOwn,           // no reference: the source's own string
  kTranslated,    // differs from the reference's
  kSame,          // the reference's string, byte for byte
  kUntranslated,  // the reference has it, the source lacks it
  kExtra,         // the source has it, the reference lacks it
};

struct ReportFinding {
  bool in_reference = false;  // reported at a line of REFERENCE
  uint32_t line = 0;
  CheckSeverity severity{};  // set with the finding; zero keeps the store out of initialised data
  std::array<char, kReportFindingChars> text{};  // "NAME: what", cut to fit
};

// One ID: an N line that fills both tables alike is one row of table 'N'.
struct ReportRow {
  char table = 0;  // S, C or N, set with the row; zero so the rows stay out of initialised data
  uint16_t id = 0;
  uint16_t index = 0;  // of the decoded table the strings come from: 0 SM, 1 CM
  uint32_t line = 0;   // in SOURCE, 0 when the source lacks it
  uint32_t reference_line = 0;
  ReportKind kind = ReportKind::kOwn;
  uint32_t width = 0;            // of the source's string (the reference's when the source lacks it)
  uint16_t first_finding = 0;    // into Report::order
  uint16_t finding_count = 0;    // check's findings of its line
  uint16_t screen_findings = 0;  // unknown sequences in its strings
  uint16_t errors = 0;
  uint16_t warnings = 0;
};

// The translators' ;!review marks (marks.h) above one string line of SOURCE.
struct ReportReview {
  uint32_t line = 0;                     // of the first mark; 0: the string is not marked
  std::array<char, kLineBytes> notes{};  // each mark's text, one a line (LF between), cut to fit
};

struct ReportTable {
  uint16_t translated = 0;
  uint16_t same = 0;
  uint16_t untranslated = 0;
  uint16_t review = 0;
  uint32_t errors = 0;
  uint32_t warnings = 0;
};

struct ReportOptions {
  const char* source = nullptr;
  const char* reference = nullptr;
  const char* output = nullptr;  // nullptr: standard output
  bool json = false;
};

// Everything the page shows, gathered before a byte of it is written.
struct Report {
  ReportOptions options{};
  DecodedSource source{};
  DecodedSource reference{};
  // The strings as written in each source, quotes included, per table and ID.
  std::array<std::array<std::array<char, kLineBytes>, kMaxStringIds>, kTables> source_written{};
  std::array<std::array<std::array<char, kLineBytes>, kMaxStringIds>, kTables> reference_written{};
  std::array<std::array<ReportReview, kMaxStringIds>, kTables> review{};  // SOURCE's, per table and ID
  std::array<ReportRow, kReportRows> rows{};
  uint16_t row_count = 0;
  std::array<ReportFinding, kReportFindings> findings{};
  uint16_t finding_count = 0;
  uint32_t findings_dropped = 0;                  // findings past the kept ones
  std::array<uint16_t, kReportFindings> order{};  // findings by file and line
  std::array<bool, kReportFindings> attached{};   // shown in a row; the rest go at the top
  std::array<ReportTable, kTables> tables{};
};

// The buffered writer of the page: to a file or standard output.
struct Output;

struct ReportOut {
  Output* file = nullptr;  // the -o output; nullptr: standard output
  std::array<char, 8192> buffer{};
  uint16_t fill = 0;
  bool failed = false;
};
// Hands what is buffered on (a failed file write sets out.failed).
void report_flush(ReportOut& out);
void report_put(ReportOut& out, const char* text);
void report_put_bytes(ReportOut& out, const char* text, size_t count);
template <class... A>
void report_print(ReportOut& out, const char* format, const A&... args) {
  std::array<char, 512> line;
  (void)buf_print(line, format, args...);
  report_put(out, line.data());
}
// A byte's code page 437 glyph, in UTF-8.
void report_put_glyph(ReportOut& out, uint8_t byte);
// Bytes from a source, as text of an HTML element or attribute: markup
// characters as entities, control bytes as their code page glyphs, other
// high bytes as the code page's characters, so nothing can end an element.
void report_put_html(ReportOut& out, const char* text, size_t count);
// Bytes from a source in a JSON string: quotes, backslashes and controls escaped,
// high bytes as the code page's characters.
void report_put_json(ReportOut& out, const char* text, size_t count);

// Gathers the report of options, with check's findings; returns 0, or
// kToolCannotRead when a source cannot be read (said on standard error).
int report_gather(Report& report, const ReportOptions& options);
void report_write_html(ReportOut& out, const Report& report);
void report_write_json(ReportOut& out, const Report& report);
// The decoded string of a row's source (reference when false), "" when it lacks it.
const char* report_text(const Report& report, const ReportRow& row, bool source);
const char* report_written(const Report& report, const ReportRow& row, bool source);
// The review marks of a row's source line; line 0 when it has none.
const ReportReview& report_review(const Report& report, const ReportRow& row);
// The next note of review.notes from at, which moves past it: false when none
// is left. A mark with no text gives no note.
bool report_next_note(const char*& at, const char*& note, size_t& length);
// The warnings of the screen for a row's strings, the reference's first:
// each unknown sequence (kScreenFindings a string, then one that counts the
// rest), handed to take with where it stands.
using ReportTake = void (*)(void* context, bool in_reference, uint32_t line, const char* text);
void report_sequence_findings(const Report& report, const ReportRow& row, ReportTake take, void* context);
// The findings of a row, in line order.
std::span<const uint16_t> report_row_findings(const Report& report, const ReportRow& row);

// Runs the command on the words behind "report"; returns the exit status.
int report_main(int count, char** words);
