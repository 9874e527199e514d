// The edge to libgettextpo, gettext's own PO file library: an error handler
// that keeps what the library reports in fixed records instead of printing
// it or ending the process, the printing of those records in langtool's
// form, and the PO file line of an entry.
#pragma once

#include <gettext-po.h>

#include <array>
#include <cstdint>
#include <span>

#include "charset.h"
#include "format.h"
#include "output.h"

inline constexpr uint16_t kPoReportsKept = 8;  // diagnostics shown; the rest are counted
inline constexpr uint16_t kPoReportBytes = 200;

struct PoReport {
  bool error = false;  // an error or a fatal error; false: a warning
  uint32_t line = 0;   // line in the PO file; 0 when the library named none
  std::array<char, kPoReportBytes> text{};
};

// What the library reported since the last po_lib_reset.
struct PoLib {
  std::array<PoReport, kPoReportsKept> kept{};
  uint16_t kept_count = 0;
  uint32_t errors = 0;        // errors and fatal errors, all of them
  uint32_t warnings = 0;      // all of them
  bool keep_warnings = true;  // false: warnings are counted but not kept (the writer's, see po_write)
  // For a fatal error: the name its report is shown with, and the output
  // whose scratch file goes with the process.
  const char* file = "langtool";
  Output* output = nullptr;
};
extern PoLib g_po_lib;
void po_lib_reset();

// The handler to pass to po_file_read and po_file_write. An error or a
// warning is kept and counted, and the library goes on. A fatal error ends
// the process with status 1: what was kept is shown (with g_po_lib.file),
// and the scratch file of g_po_lib.output is removed; the library is not
// made to go on after it gave up.
po_xerror_handler_t po_lib_handler();

// Prints what was kept, as FILE:LINE: error: TEXT (FILE as given), and a
// line with the count of any not kept, to standard error.
void po_lib_print(const char* file);

// The line in the PO file at which the entry's msgstr stands; 0 when the
// library does not tell.
uint32_t po_lib_line(po_message_t message);

// One diagnostic in langtool's form on standard error: FILE:LINE: KIND: TEXT
// (no LINE when line is 0), the text cut to one line.
void po_say(const char* file, uint32_t line, const char* kind, const char* text);

template <class... A>
void po_sayf(const char* file, uint32_t line, const char* kind, const char* format, const A&... args) {
  std::array<char, 400> text{};
  (void)buf_print(text, format, args...);
  po_say(file, line, kind, text.data());
}

// The two messages about a source both commands read: it cannot be opened
// (answers the status: kToolUsage, or kToolFailed when the process had no
// descriptor left), or a read of it failed before its end.
// The message for a code page that did not open (po's --charset), on standard error.
void po_charset_say(CharsetOpen result, const char* name);
int po_cannot_open(const char* name);
void po_read_failed(const char* name);
