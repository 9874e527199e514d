// langtool check: a language source's slips, alone and against its reference.
//
//   langtool check [--strict] [--allow-same] [--work-area N] [--charset NAME] SOURCE [REFERENCE]
//
// SOURCE is read through the compiler's own line reader, line head, string
// token and escape decoding, so a finding always speaks of what the compiler
// makes of a line. Findings go to standard error as "FILE:LINE: error: ..." or
// "FILE:LINE: warning: ...", one line each ending in LF, the form compilers
// use, so editors and CI jump to the line; the summary (and, with a
// REFERENCE, the statistics per table) goes to standard output in CR LF lines
// like every other langtool output.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "check_directive.h"
#include "diag.h"
#include "format.h"
#include "source_decoded.h"

// The directive check of a translated string against its reference's string
// (decoded, as the board has them; the reference's at reference_line): each
// finding goes to say with its text; returns whether one was an error.
using CheckSay = void (*)(void* context, DiagSeverity severity, const char* text);
bool check_directive_pair(const char* text, const char* reference, uint32_t reference_line, CheckSay say,
                          void* context);

// Runs the command on the words behind "check"; returns the exit status:
// 0 no error, 1 an error (with --strict any finding), 2 a command line not
// understood, 3 a file that cannot be read. The findings go to standard
// error, sorted by line.
int check_main(int count, char** words);

// --- Private: the run's state and the finding printer, shared by the two
// halves of the command (check.cpp: the command and SOURCE alone;
// check_reference.cpp: the directives and SOURCE against REFERENCE). Not for
// callers.

inline constexpr uint16_t kCheckSnippetChars = 24;  // of a text quoted in a finding

struct CheckOptions {
  bool strict = false;
  bool allow_same = false;
  const char* charset = nullptr;  // the code page of the sources; nullptr: CP437
  uint16_t work_area = 0;         // bytes of the compiler's work area; its string area is 2000 less
  const char* source = nullptr;
  const char* reference = nullptr;
};

// IDs of a table against the reference.
struct CheckCounts {
  uint16_t translated = 0;
  uint16_t missing = 0;
  uint16_t identical = 0;
  uint16_t extra = 0;
};

// One table as the compiler's pass fills it.
struct CheckRoom {
  uint32_t used = 0;      // bytes of strings stored, terminators included
  bool given_up = false;  // the pass stops at an earlier line: later ones are never stored
};

// The tools' marks in SOURCE (marks.h), as the lines they belong to take them.
struct CheckMarks {
  std::array<std::array<bool, kMaxStringIds>, kTables> same{};  // ;!same: identical on purpose
  bool pending_same = false;                                    // for the next string line
  uint32_t pending_review = 0;                                  // line of a ;!review mark; 0: none
  uint32_t reviews = 0;                                         // string lines marked for review
};

struct Check {
  const CheckOptions& options;
  CheckMarks& marks;
  DecodedSource& source;           // SOURCE, decoded as the compiler takes it
  const DecodedSource& reference;  // REFERENCE, likewise (empty without one)
  uint32_t errors = 0;
  uint32_t warnings = 0;
  std::array<CheckRoom, kTables> room{};
  std::array<CheckCounts, kTables> counts{};
  std::array<char, 32> cut_name{};  // the name of a line whose rest comes next, "" for none
};

// What a check found, besides the findings themselves.
struct CheckSummary {
  uint32_t errors = 0;
  uint32_t warnings = 0;
  bool against_reference = false;  // tables holds the counts per table
  std::array<CheckCounts, kTables> tables{};
  uint32_t reviews = 0;  // string lines marked for review
};

// The findings of SOURCE (against REFERENCE when options name one) into the
// diagnostics' store, not printed, and their summary. A work area of 0 is
// the default compiler's. Returns kToolOk, or kToolCannotRead when a file
// cannot be read (its message written, no findings kept). For a caller that
// shows the findings itself (diag_hold, diag_sorted).
int check_run(const CheckOptions& options, CheckSummary& summary);
// The statistics line of a table on standard output.
void check_print_counts(uint16_t table, const CheckCounts& counts);

using CheckSeverity = DiagSeverity;
using CheckWhere = DiagWhere;

// One finding, "FILE:LINE: error: NAME: text" (no "NAME: " for an empty
// name), into the diagnostics' store; counted in check.
void check_report_args(Check& check, CheckWhere where, CheckSeverity severity, const char* name,
                       const char* format, std::span<const FormatArg> args);
template <class... A>
void check_report(Check& check, CheckWhere where, CheckSeverity severity, const char* name,
                  const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  check_report_args(check, where, severity, name, format, list);
}

// At most count bytes of a decoded string, for quoting in a finding:
// backslash, double quote and control bytes written as the source writes
// them, cut with "..." behind max characters. Returns dst.
inline const char* check_quote(std::span<char> dst, const char* text, size_t count, size_t max) {
  return diag_quote(dst, text, count, max, DiagForm::kAsWritten);
}
// Likewise for bytes of a source line, shown as they stand there.
inline const char* check_show(std::span<char> dst, const char* text, size_t count, size_t max) {
  return diag_quote(dst, text, count, max, DiagForm::kAsItStands);
}

// SM12, CM5, NM100: a table letter and an ID as a finding names them (made
// by hand, not by the formatter, as every line and ID needs one). Returns dst.
const char* check_id_name(std::span<char> dst, char letter, uint16_t id);

// Every ID of both tables, SOURCE against REFERENCE; then the statistics.
void check_against_reference(Check& check);
