// How this works: a finding's text is formatted once into the store (texts
// back to back, records beside them) and written only when the command
// flushes, after a sort by file, line and order of reporting. Output lines
// are put together in a line buffer, which escapes any control byte that
// reaches it, and gathered in a batch that goes to standard error in one
// write whenever the next line would not fit; a line longer than the line
// buffer (a file name of thousands of characters) goes out in pieces, whole.
// The code page's upper half is turned into UTF-8 once, through iconv, the
// first time a byte above 127 is shown in a UTF-8 locale.
#include "diag.h"

#include <algorithm>

#include "charset.h"
#include "os.h"
#include "text.h"

Diag g_diag;

namespace {

// One shown character: its bytes, and how many bytes of the text it stands for.
struct Shown {
  std::array<char, 5> bytes{};
  uint8_t length = 0;
  uint8_t taken = 1;
};

Shown put_bytes(const char* bytes, uint8_t length, uint8_t taken) {
  Shown s{.taken = taken};
  for (uint8_t i = 0; i < length; ++i) s.bytes[i] = bytes[i];
  s.length = length;
  return s;
}

// A byte that is not shown as itself: \r, \n and \t as the source writes
// them, every other one in octal, which the source syntax reads back.
Shown escaped(uint8_t c) {
  if (c == '\r') return put_bytes("\\r", 2, 1);
  if (c == '\n') return put_bytes("\\n", 2, 1);
  if (c == '\t') return put_bytes("\\t", 2, 1);
  const char octal[4] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                         static_cast<char>('0' + (c & 7))};
  return put_bytes(octal, 4, 1);
}

bool locale_utf8() {
  if (g_diag.locale == DiagLocale::kUnknown)
    g_diag.locale = os_locale_utf8() ? DiagLocale::kUtf8 : DiagLocale::kOther;
  return g_diag.locale == DiagLocale::kUtf8;
}

// U+0080 to U+009F are control characters too: some terminals act on them.
bool is_c1(const char* utf8, uint32_t length) {
  return length == 2 && static_cast<uint8_t>(utf8[0]) == 0xC2 && static_cast<uint8_t>(utf8[1]) < 0xA0;
}

void make_upper() {
  g_diag.upper_made = true;
  Charset charset;
  if (charset_open(charset, g_diag.charset != nullptr ? g_diag.charset : kDefaultCharset) != CharsetOpen::kOk)
    return;  // every such byte is shown in octal
  for (size_t i = 0; i < g_diag.upper.size(); ++i) {
    const char one[2] = {static_cast<char>(0x80 + i), '\0'};
    std::array<char, 8> utf8{};
    const Conversion c = charset_to_utf8(charset, one, utf8);
    std::array<char, 4>& slot = g_diag.upper[i];
    if (c.fault != ConvertFault::kNone || c.length > slot.size() || is_c1(utf8.data(), c.length)) continue;
    for (uint32_t k = 0; k < c.length; ++k) slot[k] = utf8[k];
  }
  charset_close(charset);
}

// The length of a well-formed UTF-8 sequence of a character U+00A0 or above
// (no C1 control) at the start of the left bytes, or 0.
uint8_t utf8_printable(const uint8_t* at, size_t left) {
  const Utf8Character character = utf8_character(at, left);
  return character.value >= 0xA0 ? character.length : 0;
}

Shown show_one(const uint8_t* at, size_t left, DiagForm form, DiagCode code) {
  const uint8_t c = at[0];
  if (c < 0x80) {
    if (is_control(c)) return escaped(c);
    if (form == DiagForm::kAsWritten && (c == '\\' || c == '"')) {
      const char pair[2] = {'\\', static_cast<char>(c)};
      return put_bytes(pair, 2, 1);
    }
    return put_bytes(reinterpret_cast<const char*>(at), 1, 1);
  }
  if (!locale_utf8()) return escaped(c);
  if (code == DiagCode::kUtf8) {
    const uint8_t length = utf8_printable(at, left);
    return length == 0 ? escaped(c) : put_bytes(reinterpret_cast<const char*>(at), length, length);
  }
  if (!g_diag.upper_made) make_upper();
  const std::array<char, 4>& utf8 = g_diag.upper[c - 0x80u];
  uint8_t length = 0;
  while (length < utf8.size() && utf8[length] != '\0') ++length;
  return length == 0 ? escaped(c) : put_bytes(utf8.data(), length, 1);
}

// Whole or not at all; false when it did not fit.
bool put_shown(TextWriter& out, const Shown& s) {
  if (out.count + s.length >= out.out.size()) {
    out.full = true;
    return false;
  }
  for (uint8_t i = 0; i < s.length; ++i) text_put(out, s.bytes[i]);
  return true;
}

// ---------------------------------------------------------------------------
// Output: lines into the batch, the batch to standard error.

void write_out(const char* bytes, size_t count) {
  while (count > 0) {
    const auto n = static_cast<uint16_t>(std::min<size_t>(count, 0xFFFF));
    os_put_err(bytes, n);
    bytes += n;
    count -= n;
  }
}

void flush_batch() {
  write_out(g_diag.batch.data(), g_diag.batch_used);
  g_diag.batch_used = 0;
}

// The line so far into the batch (a line too long for the line buffer goes
// out in its pieces, the batch first).
void end_piece() {
  Diag& d = g_diag;
  if (d.batch_used + d.line_used > d.batch.size()) flush_batch();
  std::copy_n(d.line.data(), d.line_used, d.batch.data() + d.batch_used);
  d.batch_used += d.line_used;
  d.line_used = 0;
}

void line_byte(char c) {
  if (g_diag.line_used == g_diag.line.size()) end_piece();
  g_diag.line[g_diag.line_used++] = c;
}

// Text into the line. Whatever got here unquoted, a control byte is
// escaped, and so is a byte above 127 that is no character of the terminal:
// in a UTF-8 locale one outside a well-formed sequence (or of U+0080 to
// U+009F), in another locale one of 0x80 to 0x9F, which some terminals take
// for control bytes.
void line_text(const char* text) {
  const auto* at = reinterpret_cast<const uint8_t*>(text);
  while (*at != 0) {
    const uint8_t c = *at;
    uint8_t keep = c < 0x80 ? (is_control(c) ? 0 : 1) : 0;
    if (c >= 0x80) {
      if (locale_utf8()) {
        size_t left = 0;
        while (left < 4 && at[left] != 0) ++left;
        keep = utf8_printable(at, left);
      } else {
        keep = c >= 0xA0 ? 1 : 0;
      }
    }
    if (keep == 0) {
      const Shown s = escaped(c);
      for (uint8_t i = 0; i < s.length; ++i) line_byte(s.bytes[i]);
      ++at;
      continue;
    }
    for (uint8_t i = 0; i < keep; ++i) line_byte(static_cast<char>(*at++));
  }
}

void line_end() {
  line_byte('\n');
  end_piece();
}

// A usage line kept in CR LF for standard output, in LF here.
void line_usage_text(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '\n') {
      line_end();
    } else if (*text != '\r') {
      line_byte(*text);
    }
  }
}

// A formatted text into the line. A plain %s takes its text whole, however
// long (a name the user typed); every other directive goes through the
// formatter, one at a time.
void line_format(const char* format, std::span<const FormatArg> args) {
  size_t next = 0;
  for (const char* at = format; *at != '\0';) {
    if (*at != '%') {  // the literal run up to the next directive, whole
      std::array<char, 128> run{};
      size_t n = 0;
      while (at[n] != '\0' && at[n] != '%' && n + 1 < run.size()) run[n] = at[n], ++n;
      line_text(run.data());
      at += n;
      continue;
    }
    FormatDirective d;
    const char* end = format_read_directive(at + 1, d);
    const FormatConversion conversion = format_conversion(d.letter);
    const bool takes = conversion != FormatConversion::kNone && next < args.size();
    if (takes && conversion == FormatConversion::kText && d.width == 0 && !d.left &&
        args[next].kind == FormatArg::Kind::kText) {
      line_text(args[next++].text);
    } else {
      std::array<char, 16> one{};
      for (size_t i = 0; at + i < end && i + 1 < one.size(); ++i) one[i] = at[i];
      std::array<char, kFormatWorkBytes + 1> piece{};
      (void)format_text(piece, one.data(), takes ? args.subspan(next++, 1) : std::span<const FormatArg>{});
      line_text(piece.data());
    }
    at = end;
  }
}

void line_lead() {
  line_text("langtool: ");
  if (g_diag.command != nullptr) {
    line_text(g_diag.command);
    line_text(": ");
  }
}

constexpr const char* kSeverityWords[] = {"error", "warning", "note"};

void line_finding(const DiagFinding& f) {
  line_text(f.where.file != nullptr ? f.where.file : "langtool");
  std::array<char, 16> number{};
  if (f.where.line != 0) {
    (void)buf_print(number, ":%lu", f.where.line);
    line_text(number.data());
  }
  line_text(": ");
  line_text(kSeverityWords[static_cast<size_t>(f.severity)]);
  line_text(": ");
  line_text(f.text);
  line_end();
}

// A finding without a file sorts last, with those of files past the table's end.
uint8_t file_rank(const char* file) {
  Diag& d = g_diag;
  if (file == nullptr) return static_cast<uint8_t>(d.files.size());
  for (size_t i = 0; i < d.files.size(); ++i) {
    if (d.files[i] == nullptr) d.files[i] = file;
    if (d.files[i] == file || text_equal(d.files[i], file)) return static_cast<uint8_t>(i);
  }
  return static_cast<uint8_t>(d.files.size());
}

bool store_has_room(size_t text_bytes) {
  return g_diag.count < g_diag.findings.size() && g_diag.text_used + text_bytes <= g_diag.texts.size();
}

}  // namespace

void diag_reset() {
  Diag& d = g_diag;  // field by field: a whole new Diag would be a megabyte on the stack
  d.command = d.operands = d.charset = nullptr;
  d.locale = DiagLocale::kUnknown;
  d.upper_made = d.hold = false;
  d.errors = d.warnings = d.dropped = d.reported = 0;
  d.count = d.text_used = d.batch_used = d.line_used = 0;
  d.files.fill(nullptr);
}

void diag_start(const char* command, const char* operands) {
  g_diag.command = command;
  g_diag.operands = operands;
}

void diag_set_charset(const char* name) {
  g_diag.charset = name;
  g_diag.upper_made = false;
  for (std::array<char, 4>& slot : g_diag.upper) slot.fill('\0');
}

void diag_order_file(const char* file) { (void)file_rank(file); }

void diag_hold(bool hold) { g_diag.hold = hold; }

const char* diag_quote(std::span<char> dst, const char* text, size_t count, size_t max, DiagForm form,
                       DiagCode code) {
  TextWriter out{dst};
  const auto* at = reinterpret_cast<const uint8_t*>(text);
  size_t left = 0;
  while (left < count && at[left] != 0) ++left;
  for (size_t shown = 0; left > 0; ++shown) {
    if (shown == max) {
      (void)put_shown(out, put_bytes("...", 3, 0));
      break;
    }
    const Shown s = show_one(at, left, form, code);
    if (!put_shown(out, s)) break;
    at += s.taken;
    left -= s.taken;
  }
  (void)text_finish(out);
  return dst.data();
}

void diag_finding_args(DiagWhere where, DiagSeverity severity, const char* subject, const char* format,
                       std::span<const FormatArg> args) {
  Diag& d = g_diag;
  if (severity == DiagSeverity::kError) ++d.errors;
  if (severity == DiagSeverity::kWarning) ++d.warnings;
  std::array<char, kDiagTextMax> text;
  TextWriter lead{text};
  for (const char* at = subject; *at != '\0'; ++at) text_put(lead, *at);
  if (*subject != '\0') text_put(lead, ':'), text_put(lead, ' ');
  const size_t length = lead.count + format_text(std::span(text).subspan(lead.count), format, args);
  if (!store_has_room(length + 1)) {
    if (d.hold) {
      ++d.dropped;
      ++d.reported;  // the order of those kept stays theirs
      return;
    }
    diag_flush();
  }
  char* stored = d.texts.data() + d.text_used;
  std::copy_n(text.data(), length + 1, stored);
  d.text_used += length + 1;
  d.findings[d.count++] = DiagFinding{.where = where,
                                      .severity = severity,
                                      .file_rank = file_rank(where.file),
                                      .order = d.reported++,
                                      .text = stored};
}

std::span<const DiagFinding> diag_sorted() {
  const std::span<DiagFinding> all(g_diag.findings.data(), g_diag.count);
  std::sort(all.begin(), all.end(), [](const DiagFinding& a, const DiagFinding& b) {
    if (a.file_rank != b.file_rank) return a.file_rank < b.file_rank;
    if (a.where.line != b.where.line) return a.where.line < b.where.line;
    return a.order < b.order;
  });
  return all;
}

void diag_clear() {
  g_diag.count = 0;
  g_diag.text_used = 0;
}

void diag_flush() {
  for (const DiagFinding& f : diag_sorted()) line_finding(f);
  flush_batch();
  diag_clear();
}

void diag_error_args(const char* format, std::span<const FormatArg> args) {
  diag_flush();
  line_lead();
  line_format(format, args);
  line_end();
  flush_batch();
}

void diag_usage_args(const char* format, std::span<const FormatArg> args) {
  diag_error_args(format, args);
  if (g_diag.command == nullptr) {
    line_text("Try \"langtool --help\" for the commands.");
  } else {
    line_text("Usage: langtool ");
    line_text(g_diag.command);
    line_text(" ");
    line_usage_text(g_diag.operands != nullptr ? g_diag.operands : "");
    line_end();
    line_text("Try \"langtool ");
    line_text(g_diag.command);
    line_text(" --help\" for more.");
  }
  line_end();
  flush_batch();
}

void diag_file_error(const char* name, const char* what, DiagSeverity severity) {
  diag_flush();
  line_lead();
  if (severity != DiagSeverity::kError) {
    line_text(kSeverityWords[static_cast<size_t>(severity)]);
    line_text(": ");
  }
  line_text(name);
  line_text(": ");
  line_text(what);
  line_end();
  flush_batch();
}

void diag_cannot_open(const char* name) {
  diag_file_error(name, "cannot be opened as a file (missing, unreadable or a directory)");
}

void diag_cannot_read(const char* name) {
  diag_file_error(name, "a read failed before its end, so it was not taken in part");
}
