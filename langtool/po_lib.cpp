// How this works: libgettextpo reports every problem through the xerror
// callbacks of the handler it is given. Ours copy each report into a fixed
// record (the first few) and count them all, and return, also for a fatal
// error: with its own handler replaced the library never prints, and a read
// or write that failed comes back to the caller, which then looks at the
// counts. The library is asked for nothing else that could end the process
// (it ends it only when its memory runs out).
#include "po_lib.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "diag.h"
#include "format.h"
#include "os.h"
#include "status.h"
#include "text.h"

PoLib g_po_lib;

void po_lib_reset() { g_po_lib = PoLib{}; }

namespace {

constexpr size_t kNoLine = static_cast<size_t>(-1);

void keep(int severity, const char* filename, size_t lineno, const char* text) {
  const bool error = severity != PO_SEVERITY_WARNING;
  if (error) {
    ++g_po_lib.errors;
  } else {
    ++g_po_lib.warnings;
    if (!g_po_lib.keep_warnings) return;
  }
  if (g_po_lib.kept_count == kPoReportsKept) return;
  PoReport& report = g_po_lib.kept[g_po_lib.kept_count++];
  report.error = error;
  report.line = filename != nullptr && lineno != kNoLine ? static_cast<uint32_t>(lineno) : 0;
  (void)text_copy(report.text, text != nullptr ? text : "");
}

void on_xerror(int severity, po_message_t, const char* filename, size_t lineno, size_t, int,
               const char* text) {
  keep(severity, filename, lineno, text);
}

// A problem of two entries (a duplicate definition): the first one's text
// names the problem, the second's only where the first stood.
void on_xerror2(int severity, po_message_t, const char* filename1, size_t lineno1, size_t, int,
                const char* text1, po_message_t, const char*, size_t, size_t, int, const char*) {
  keep(severity, filename1, lineno1, text1);
}

const po_xerror_handler kHandler = {on_xerror, on_xerror2};

// The library's texts may run over several lines; a diagnostic is one.
void flatten(std::span<char> text) {
  for (char& c : text) {
    if (c == '\0') break;
    if (c == '\n' || c == '\r') c = ' ';
  }
  for (size_t n = std::strlen(text.data()); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = '\0';
}

// The leading fields of the library's message record (gettext's message_ty;
// the same since gettext 0.15): the library has no call that tells where an
// entry stands in the PO file it was read from. The record is read only when
// its first fields are the very texts the public calls hand back, so a
// record laid out otherwise gives no line rather than a wrong one.
struct MessageHead {
  const char* msgctxt;
  const char* msgid;
  const char* msgid_plural;
  const char* msgstr;
  size_t msgstr_len;
  const char* file_name;
  size_t line_number;
};

}  // namespace

po_xerror_handler_t po_lib_handler() { return &kHandler; }

void po_say(const char* file, uint32_t line, const char* kind, const char* text) {
  std::array<char, 400> body{};
  (void)text_copy(body, text);
  flatten(body);
  const DiagSeverity severity = text_equal(kind, "error")     ? DiagSeverity::kError
                                : text_equal(kind, "warning") ? DiagSeverity::kWarning
                                                              : DiagSeverity::kNote;
  if (line == 0) {  // of a whole file, or of the run: said at once
    if (text_equal(file, "langtool")) {
      diag_error("%s", body.data());
    } else {
      diag_file_error(file, body.data(), severity);
    }
    return;
  }
  diag_finding({file, line}, severity, "%s", body.data());
}

void po_lib_print(const char* file) {
  for (uint16_t i = 0; i < g_po_lib.kept_count; ++i) {
    const PoReport& report = g_po_lib.kept[i];
    std::array<char, 400> shown{};  // the library quotes the PO file's own bytes
    (void)diag_quote(shown, report.text.data(), report.text.size(), shown.size(), DiagForm::kAsItStands,
                     DiagCode::kUtf8);
    po_say(file, report.line, report.error ? "error" : "warning", shown.data());
  }
  const uint32_t total = g_po_lib.errors + (g_po_lib.keep_warnings ? g_po_lib.warnings : 0);
  if (total > g_po_lib.kept_count) {
    po_sayf(file, 0, "note", "%lu more problems reported by libgettextpo are not shown",
            total - g_po_lib.kept_count);
  }
}

uint32_t po_lib_line(po_message_t message) {
  MessageHead head{};
  std::memcpy(&head, message, sizeof head);
  const bool same_record = head.msgctxt == po_message_msgctxt(message) &&
                           head.msgid == po_message_msgid(message) &&
                           head.msgstr == po_message_msgstr(message);
  if (!same_record || head.line_number == kNoLine || head.line_number > UINT32_MAX) return 0;
  return static_cast<uint32_t>(head.line_number);
}

int po_cannot_open(const char* name) {
  diag_cannot_open(name);
  return kToolCannotRead;
}

void po_read_failed(const char* name) { diag_cannot_read(name); }

bool po_temp_create(std::span<char> dst, const char* output) {
  const auto size = static_cast<uint16_t>(std::min<size_t>(dst.size(), 0xFFFF));
  if (os_temp_create(dst.data(), size, output)) return true;
  po_say(output != nullptr ? output : "standard output", 0, "error",
         output != nullptr
             ? "no file can be made beside it to write in (the name too long, or no write permission?)"
             : "no scratch file can be made in $TMPDIR (or /tmp)");
  return false;
}

#if defined(__SANITIZE_ADDRESS__)
// libgettextpo's reader keeps a few small blocks that po_file_free does not
// give back; they are the library's, so the leak check of a sanitizer build
// leaves them out, without a word on standard error.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libgettextpo.so\n"; }
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
