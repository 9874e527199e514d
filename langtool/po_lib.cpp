// How this works: libgettextpo reports every problem through the xerror
// callbacks of the handler it is given. Ours copy each report into a fixed
// record (the first few) and count them all, and return, so that the caller
// looks at the counts once the read or write is over. A fatal error is the
// exception: the library's code behind that call expects it never to
// return (it goes on with a file it could not open), so the command ends
// there, from the handler, after the report and the clean-up.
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
  if (severity == PO_SEVERITY_FATAL_ERROR && g_po_lib.kept_count == kPoReportsKept) --g_po_lib.kept_count;
  if (g_po_lib.kept_count == kPoReportsKept) return;
  PoReport& report = g_po_lib.kept[g_po_lib.kept_count++];
  report.error = error;
  report.line = filename != nullptr && lineno != kNoLine ? static_cast<uint32_t>(lineno) : 0;
  (void)text_copy(report.text, text != nullptr ? text : "");
}

// Shows what was kept, removes the scratch file and ends the process.
[[noreturn]] void give_up() {
  po_lib_print(g_po_lib.file);
  if (g_po_lib.output != nullptr) output_discard(*g_po_lib.output);
  po_say(g_po_lib.file, 0, "error", "libgettextpo gave up; nothing is written");
  os_exit(kToolFailed);
}

void on_xerror(int severity, po_message_t, const char* filename, size_t lineno, size_t, int,
               const char* text) {
  keep(severity, filename, lineno, text);
  if (severity == PO_SEVERITY_FATAL_ERROR) give_up();
}

// A problem of two entries (a duplicate definition): the first one's text
// names the problem, the second's only where the first stood.
void on_xerror2(int severity, po_message_t, const char* filename1, size_t lineno1, size_t, int,
                const char* text1, po_message_t, const char*, size_t, size_t, int, const char*) {
  keep(severity, filename1, lineno1, text1);
  if (severity == PO_SEVERITY_FATAL_ERROR) give_up();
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
  if (os_out_of_descriptors()) {  // the file may well be there
    po_sayf(name, 0, "error", "cannot be opened now (%s)", os_error_text());
    return kToolCannotRead;
  }
  diag_cannot_open(name);
  return kToolCannotRead;
}

void po_read_failed(const char* name) { diag_cannot_read(name); }

void po_charset_say(CharsetOpen result, const char* name) {
  if (result == CharsetOpen::kNoModule) {
    diag_error(
        "%s: iconv knows it, but cannot load its conversion module (unreadable, or no descriptor left)",
        name);
  } else if (result == CharsetOpen::kSuffix) {
    diag_error(
        "%s: a suffix such as //TRANSLIT or //IGNORE would change or drop characters; name the code page "
        "alone",
        name);
  } else {
    diag_error("%s is not a code page iconv knows that keeps ASCII", name);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// libgettextpo's reader keeps a few small blocks that po_file_free does not
// give back, and a fatal error ends the process while the library still
// holds the text of its report (made with vasprintf, which our own code
// never calls); they are the library's, so the leak check of a sanitizer
// build leaves them out, without a word on standard error.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgettextpo.so\nleak:__vasprintf_internal\n";
}
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
