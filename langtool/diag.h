// langtool's one voice on standard error. Every error, warning and note of
// every command goes out here, in one of two forms, each line ending in LF
// (the form editors and CI parse):
//
//   FILE:LINE: error: TEXT     a finding at a line of a file (warning:, note:);
//                              FILE: error: TEXT when the file has no line to name
//   langtool: COMMAND: TEXT    anything else: a file that cannot be opened or
//                              read, a command line not understood
//
// Findings are collected as a command makes them and written when it calls
// diag_flush: sorted by line within each file (the files in the order they
// were first named), several to a write and each whole in one. A caller that
// shows them itself (held: diag_hold) takes them sorted from diag_sorted.
//
// Bytes of a language source or a PO file reach a diagnostic through
// diag_quote, which escapes control bytes and shows the code page's
// characters as UTF-8 when the locale's character set is UTF-8 (as \ooo
// otherwise). As a last guard, a control byte that still reaches a line on
// its way out (in a file name, say) is escaped there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format.h"

enum class DiagSeverity : uint8_t { kError, kWarning, kNote };

// How diag_quote shows a text.
enum class DiagForm : uint8_t {
  kAsItStands,  // source bytes as they stand in the line: only control bytes escaped
  kAsWritten,   // a decoded string as the source writes it: backslash and quote escaped too
};
enum class DiagCode : uint8_t {
  kCodePage,  // the board's code page (diag_set_charset), as language sources hold it
  kUtf8,      // as PO files hold it
};

struct DiagWhere {
  const char* file = nullptr;  // as the user named it; the caller keeps it alive
  uint32_t line = 0;           // counted from 1; 0: no line to name
};

// One collected finding.
struct DiagFinding {
  DiagWhere where{};
  DiagSeverity severity = DiagSeverity::kError;
  uint8_t file_rank = 0;       // the files in the order they were first named
  uint32_t order = 0;          // when it was reported, which keeps a line's findings in theirs
  const char* text = nullptr;  // what follows "error: ", terminated, in the store
};

enum class DiagLocale : uint8_t { kUnknown, kUtf8, kOther };

inline constexpr size_t kDiagFindings = 8192;         // kept at a time
inline constexpr size_t kDiagTextBytes = 512 * 1024;  // their texts, terminators included
inline constexpr size_t kDiagFiles = 16;              // files told apart in the order; later ones sort last
inline constexpr size_t kDiagTextMax = 1024;          // one finding's text, cut there
inline constexpr size_t kDiagLineBytes = 4096;        // a line is written in one piece up to this
inline constexpr size_t kDiagBatchBytes = 16384;      // lines gathered for one write

// The run's state. All of it starts zero, so it sits in zero-filled storage
// and costs nothing at start-up.
struct Diag {
  const char* command = nullptr;             // the COMMAND of "langtool: COMMAND: "; nullptr before one runs
  const char* operands = nullptr;            // its usage line behind "langtool COMMAND "
  const char* charset = nullptr;             // the code page's name; nullptr: CP437
  DiagLocale locale = DiagLocale::kUnknown;  // asked when a byte above 127 is first shown
  bool upper_made = false;                   // upper holds the code page's characters
  bool hold = false;                         // findings wait for diag_sorted, never printed
  uint32_t errors = 0;                       // findings of the run by severity
  uint32_t warnings = 0;
  uint32_t dropped = 0;   // held findings lost to a full store
  uint32_t reported = 0;  // findings of the run, the next one's order
  size_t count = 0;       // findings in the store
  size_t text_used = 0;
  size_t batch_used = 0;
  size_t line_used = 0;
  std::array<const char*, kDiagFiles> files{};
  std::array<DiagFinding, kDiagFindings> findings{};
  std::array<char, kDiagTextBytes> texts{};
  std::array<std::array<char, 4>, 128> upper{};  // bytes 128-255 in UTF-8; "" where shown as \ooo
  std::array<char, kDiagBatchBytes> batch{};
  std::array<char, kDiagLineBytes> line{};
};
extern Diag g_diag;

void diag_reset();  // back to the process-start state (tests)

// The command that runs: the COMMAND of later messages and the operands of
// its usage line (as `langtool COMMAND --help` shows them).
void diag_start(const char* command, const char* operands);
// The code page of the language sources (an iconv name); nullptr for CP437.
void diag_set_charset(const char* name);
// Names a file's place in the order of the files before any finding does
// (a command's main input first, whatever is found first).
void diag_order_file(const char* file);
// Findings wait in the store for diag_sorted instead of being printed.
void diag_hold(bool hold);

// At most count bytes of text (it may end sooner at its terminator), shown
// safely as form and code say, with "..." behind max characters. A character
// goes in whole or not at all. Returns dst.data().
const char* diag_quote(std::span<char> dst, const char* text, size_t count, size_t max, DiagForm form,
                       DiagCode code = DiagCode::kCodePage);

// A finding, kept for diag_flush: "SUBJECT: TEXT" behind "error: " (TEXT
// alone for an empty subject). When the store is full it is flushed first
// (held: the finding is dropped and counted).
void diag_finding_args(DiagWhere where, DiagSeverity severity, const char* subject, const char* format,
                       std::span<const FormatArg> args);
template <class... A>
void diag_finding(DiagWhere where, DiagSeverity severity, const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  diag_finding_args(where, severity, "", format, list);
}

// The findings in the store, sorted; they stay there until diag_clear.
std::span<const DiagFinding> diag_sorted();
void diag_clear();  // empties the store; the run's counts stay
// Writes the stored findings, sorted, and empties the store.
void diag_flush();

// "langtool: COMMAND: TEXT", now (after the findings waiting).
void diag_error_args(const char* format, std::span<const FormatArg> args);
template <class... A>
void diag_error(const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  diag_error_args(format, list);
}
// A command line not understood: "langtool: COMMAND: TEXT", the command's
// usage line and where to read more.
void diag_usage_args(const char* format, std::span<const FormatArg> args);
template <class... A>
void diag_usage(const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  diag_usage_args(format, list);
}

// "langtool: COMMAND: NAME: WHAT", now ("langtool: COMMAND: warning: NAME:
// WHAT" for a warning, note: likewise); the name is shown whole.
void diag_file_error(const char* name, const char* what, DiagSeverity severity = DiagSeverity::kError);
// The two messages of a file that lets a command down, in one wording for
// every command; the name is shown whole, however long.
void diag_cannot_open(const char* name);  // missing, unreadable or a directory
void diag_cannot_read(const char* name);  // a read failed before its end
