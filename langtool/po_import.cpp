// How this works: libgettextpo reads the PO file whole; its entries are
// indexed by msgctxt in a fixed table and checked (header, charset, one
// entry per context) before the reference is read. The reference is then
// read twice (po_reference) and written line by line into a scratch file
// beside the output (NAME.LXT.XXXXXX, made exclusively): a line that decides an ID and has a translation gets
// it, encoded by encode_string in the first form whose line fits 255 characters and reads back, through the
// compiler's own line head and string decoding, as exactly that string; every other line goes out as it was
// read. The temporary file replaces the output only when no error was found.
#include "po_import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "charset.h"
#include "check.h"
#include "diag.h"
#include "dump.h"
#include "file_table.h"
#include "format.h"
#include "marks.h"
#include "os.h"
#include "output.h"
#include "po_content.h"
#include "po_lib.h"
#include "po_raw.h"
#include "po_reference.h"
#include "source.h"
#include "status.h"
#include "text.h"
#include "token.h"

namespace {

constexpr uint16_t kMaxEntries = 8192;
constexpr uint16_t kUtf8Bytes = 4 * kLineBytes;
constexpr uint16_t kOutBytes = 32768;
constexpr uint16_t kRawBytes = 4096;

struct Entry {
  const char* msgctxt = nullptr;
  po_message_t message = nullptr;
  uint32_t line = 0;   // of its msgstr in the PO file; 0 unknown
  uint16_t order = 0;  // its place in the PO file, which keeps entries of one context in theirs
  bool used = false;
};

// Static storage, set anew by every import.
struct ImportWork {
  RefDecisions decisions;
  RefLine line;
  std::array<Entry, kMaxEntries> entries{};
  std::array<char, kLineBytes> token{};
  std::array<char, kUtf8Bytes> msgctxt{};
  std::array<char, kLineBytes> decoded{};
  std::array<char, kUtf8Bytes> reference_utf8{};
  std::array<char, kUtf8Bytes> reference_po{};  // the reference's string as the export spells it
  std::array<char, kUtf8Bytes> unspelled{};     // the translation's board bytes, still in UTF-8
  std::array<char, kUtf8Bytes> msgid{};         // the entry's msgid and msgstr in UTF-8, when the
  std::array<char, kUtf8Bytes> msgstr{};        // PO file is in another charset
  std::array<char, kDumpLineBytes> text{};      // the translation in the code page
  std::array<char, kDumpLineBytes> built{};
  std::array<char, kDumpLineBytes> check{};
  std::array<char, kOutBytes> out{};
  std::array<char, kRawBytes> raw{};
};
ImportWork s_import;

struct Counts {
  uint32_t lines = 0;  // string lines that decide an ID
  uint32_t translated = 0;
  uint32_t fuzzy = 0;
  uint32_t untranslated = 0;
  uint32_t outdated = 0;  // msgid no longer the reference's string
  uint32_t missing = 0;   // no entry in the PO file
  uint32_t refused = 0;   // translated, but with a directive error: the reference's line stays
  uint32_t skipped = 0;   // entries for IDs the reference lacks
};

struct ImportRun {
  const PoImportJob& job;
  ImportWork& work;
  Charset charset{};
  Charset po_charset{};  // the PO file's charset when it is not UTF-8
  RefReader reader{};
  po_file_t file = nullptr;
  uint16_t entry_count = 0;
  uint16_t out_fill = 0;
  // The reference's own bytes, read beside its lines: a kept line goes out as it stands.
  int16_t raw_slot = kNoSlot;
  int32_t raw_at = 0;  // file position of raw[raw_index]
  uint16_t raw_index = 0;
  uint16_t raw_fill = 0;
  bool raw_failed = false;
  bool line_open = false;  // a kept piece went out without its line end: the file line goes on
  uint32_t errors = 0;
  Counts counts{};
  Output output{};  // on the stack: its handles start at -1, which zero-filled storage cannot hold
};

template <class... A>
void import_error(ImportRun& run, uint32_t line, const char* format, const A&... args) {
  ++run.errors;
  po_sayf(run.job.po_file, line, "error", format, args...);
}

// --- The PO file --------------------------------------------------------------

bool is_header(po_message_t m) { return po_message_msgctxt(m) == nullptr && po_message_msgid(m)[0] == '\0'; }

// The charset a Content-Type names ("" when none), upper case.
void header_charset(std::span<char> dst, const char* content_type) {
  dst[0] = '\0';
  const char* at = content_type != nullptr ? std::strstr(content_type, "charset=") : nullptr;
  if (at == nullptr) return;
  copy_token(dst, at + 8);
  text_upper(dst.data());
}

// libgettextpo hands the strings over in the file's own charset, which the
// header names: any charset iconv knows that keeps ASCII (the PO syntax is
// ASCII) is taken through UTF-8.
bool check_header(ImportRun& run, po_message_t header, bool any) {
  if (header == nullptr) {
    import_error(run, 0,
                 any ? "no header entry (msgid \"\"), so its charset is unknown; PO files say charset=UTF-8"
                     : "an empty PO file: no header and no entries");
    return false;
  }
  char* content_type = po_header_field(po_message_msgstr(header), "Content-Type");
  std::array<char, 64> name{};
  header_charset(name, content_type);
  std::free(content_type);  // the library's, allocated for the caller
  if (std::strcmp(name.data(), "UTF-8") == 0 || std::strcmp(name.data(), "UTF8") == 0) return true;
  if (name[0] != '\0' && charset_open(run.po_charset, name.data()) == CharsetOpen::kOk) return true;
  import_error(
      run, po_lib_line(header),
      "the header's charset \"%s\" is not one iconv knows that keeps ASCII (msgconv -t UTF-8 converts "
      "a PO file)",
      name[0] != '\0' ? name.data() : "(none)");
  return false;
}

// A string of the PO file in UTF-8: itself, or converted into dst from the
// header's charset (nullptr when a byte has no character there).
const char* in_utf8(const ImportRun& run, const char* text, std::span<char> dst) {
  if (run.po_charset.to_utf8 == nullptr) return text;
  return charset_to_utf8(run.po_charset, text, dst).fault == ConvertFault::kNone ? dst.data() : nullptr;
}

// By context, and in file order within one (std::sort, as a stable sort would take memory).
bool context_less(const Entry& a, const Entry& b) {
  const int by_context = std::strcmp(a.msgctxt, b.msgctxt);
  return by_context != 0 ? by_context < 0 : a.order < b.order;
}

void index_entry(ImportRun& run, po_message_t m) {
  const uint32_t line = po_lib_line(m);
  if (po_message_msgctxt(m) == nullptr) {
    import_error(run, line,
                 "an entry without msgctxt; every entry names its line's table and ID there (SM012)");
    return;
  }
  if (po_message_msgid_plural(m) != nullptr) {
    import_error(run, line, "%s: plural forms have no place in a language source", po_message_msgctxt(m));
    return;
  }
  if (run.entry_count == kMaxEntries) {
    import_error(run, line, "more than %u entries", kMaxEntries);
    return;
  }
  run.work.entries[run.entry_count] =
      Entry{.msgctxt = po_message_msgctxt(m), .message = m, .line = line, .order = run.entry_count};
  ++run.entry_count;
}

bool index_file(ImportRun& run) {
  po_message_iterator_t it = po_message_iterator(run.file, nullptr);
  po_message_t header = nullptr;
  bool any = false;
  while (po_message_t m = po_next_message(it)) {
    any = true;
    if (po_message_is_obsolete(m)) continue;  // msgmerge keeps removed entries as #~ lines
    if (is_header(m) && header == nullptr) {
      header = m;
      continue;
    }
    index_entry(run, m);
  }
  po_message_iterator_free(it);
  if (!check_header(run, header, any) || run.errors != 0) return false;
  std::span<Entry> entries(run.work.entries.data(), run.entry_count);
  std::sort(entries.begin(), entries.end(), context_less);
  for (size_t i = 1; i < entries.size(); ++i) {
    if (std::strcmp(entries[i - 1].msgctxt, entries[i].msgctxt) != 0) continue;
    import_error(run, entries[i].line, "a second entry for %s (the first is at line %lu)", entries[i].msgctxt,
                 entries[i - 1].line);
  }
  return run.errors == 0;
}

Entry* find_entry(ImportRun& run, const char* msgctxt) {
  std::span<Entry> entries(run.work.entries.data(), run.entry_count);
  const Entry key{.msgctxt = msgctxt};
  auto at = std::lower_bound(entries.begin(), entries.end(), key, context_less);
  return at != entries.end() && std::strcmp(at->msgctxt, msgctxt) == 0 ? &*at : nullptr;
}

// --- The output ---------------------------------------------------------------

void flush_out(ImportRun& run) {
  if (run.out_fill == 0) return;
  (void)output_write(run.output, run.work.out.data(), run.out_fill);  // a failure stays in the output
  run.out_fill = 0;
}

void put_bytes(ImportRun& run, const char* bytes, size_t n) {
  while (n > 0) {
    if (run.out_fill == run.work.out.size()) flush_out(run);
    const size_t piece = std::min(n, run.work.out.size() - run.out_fill);
    std::memcpy(run.work.out.data() + run.out_fill, bytes, piece);
    run.out_fill = static_cast<uint16_t>(run.out_fill + piece);
    bytes += piece;
    n -= piece;
  }
}

void put_line(ImportRun& run, const char* text) {
  put_bytes(run, text, std::strlen(text));
  put_bytes(run, "\r\n", 2);
}

// The next byte of the reference as it stands in the file; false at its end
// or on a failed read (raw_failed).
bool raw_byte(ImportRun& run, char& c) {
  if (run.raw_index == run.raw_fill) {
    const uint16_t got = file_read(run.raw_slot, run.work.raw.data(), kRawBytes);
    run.raw_failed = run.raw_failed || file_failed(run.raw_slot);
    run.raw_index = 0;
    run.raw_fill = run.raw_failed ? 0 : got;
    if (run.raw_fill == 0) return false;
  }
  c = run.work.raw[run.raw_index++];
  ++run.raw_at;
  return true;
}

// Takes the file's bytes of the piece just read, up to its end. With `keep`
// they go out as they stand: all of them when the file line goes on, else
// without its line end (LF, and a CR in front of it), which goes out as CR LF.
void raw_piece(ImportRun& run, bool keep) {
  const RefLine& line = run.work.line;
  std::array<char, 2> held{};  // the last two bytes wait: they may be the line end
  size_t held_count = 0;
  char c = 0;
  while (run.raw_at < line.end && raw_byte(run, c)) {
    if (!keep) continue;
    if (held_count == held.size()) {
      put_bytes(run, held.data(), 1);
      held[0] = held[1];
      held_count = 1;
    }
    held[held_count++] = c;
  }
  if (!keep) return;
  if (!line.filled && held_count > 0 && held[held_count - 1] == '\n') --held_count;
  if (!line.filled && held_count > 0 && held[held_count - 1] == '\r') --held_count;
  put_bytes(run, held.data(), held_count);
  if (!line.filled) put_bytes(run, "\r\n", 2);
  run.line_open = line.filled;
}

// --- One string line ----------------------------------------------------------

// Whether the built line reads back, as the compiler reads it, as the same
// table and ID with exactly the wanted string.
bool reads_back(ImportWork& w, const LineId& want, const char* text) {
  const LineId got = read_line_head(w.built.data());
  if (got.letter != want.letter || got.id != want.id || got.in_range != want.in_range) return false;
  copy_string_token(w.check, got.string);
  decode_escapes(w.check, w.check.data());
  return std::strcmp(w.check.data(), text) == 0;
}

// The reference line with its string replaced by `text`: the head as
// written, the string in the first form of kStringForms that fits, and the
// text behind the old string (a note the compiler ignores) where it still
// fits and stays ignored.
bool build_line(ImportWork& w, const char* text) {
  const char* line = w.line.text.data();
  const auto head_length = static_cast<size_t>(w.line.head.string - line);
  std::array<char, kLineBytes> old{};
  copy_string_token(old, w.line.head.string);
  const char* tail = w.line.head.string + std::strlen(old.data());
  if (*w.line.head.string == '"' && *++tail == '"') ++tail;  // past the opening and the closing quote
  if (*tail == '\0' || !is_delimiter(*tail)) tail = "";      // only a note set apart by a delimiter is kept
  for (const StringForm& form : kStringForms) {
    for (const bool with_tail : {true, false}) {
      if (with_tail && *tail == '\0') continue;
      std::memcpy(w.built.data(), line, head_length);
      auto body = std::span<char>(w.built).subspan(head_length, kLineChars - head_length + 1);
      const int32_t used = encode_string(body, text, form);
      if (used == kEncodeNoFit) continue;
      if (with_tail && head_length + static_cast<size_t>(used) + std::strlen(tail) > kLineChars) continue;
      if (with_tail) (void)text_append(w.built, tail);
      if (reads_back(w, w.line.head, text)) return true;
    }
  }
  return false;
}

struct DirectiveFinding {
  ImportRun& run;
  const Entry& entry;
};

void say_directive_finding(void* context, CheckSeverity severity, const char* text) {
  const DirectiveFinding& f = *static_cast<DirectiveFinding*>(context);
  po_sayf(f.run.job.po_file, f.entry.line, severity == CheckSeverity::kError ? "error" : "warning", "%s: %s",
          f.entry.msgctxt, text);
}

// check's directive check of the translation against the reference's
// string, reported at the entry's line; an error keeps the reference's
// line, and the run's status says so.
bool directives_match(ImportRun& run, const Entry& entry) {
  DirectiveFinding finding{run, entry};
  if (!check_directive_pair(run.work.text.data(), run.work.decoded.data(), run.work.line.number,
                            say_directive_finding, &finding))
    return true;
  ++run.counts.refused;
  return false;
}

// The translation of the entry in the code page, on one line; false when it
// cannot be written (reported) or its directives do not match (counted).
bool translate_line(ImportRun& run, const Entry& entry) {
  ImportWork& w = run.work;
  const char* msgstr = in_utf8(run, po_message_msgstr(entry.message), w.msgstr);
  if (msgstr == nullptr) {
    import_error(run, entry.line, "%s: the translation is not well formed in the header's charset",
                 entry.msgctxt);
    return false;
  }
  if (!po_unspell(w.unspelled, msgstr)) {
    import_error(run, entry.line, "%s: the translation cannot be written on one line of %u characters",
                 entry.msgctxt, kLineChars);
    return false;
  }
  const Conversion c = charset_from_utf8(run.charset, w.unspelled.data(), w.text);
  if (c.fault == ConvertFault::kUnmapped) {
    import_error(run, entry.line, "%s: the character U+%04lX has no byte in %s", entry.msgctxt, c.character,
                 run.job.charset);
    return false;
  }
  if (c.fault == ConvertFault::kBadUtf8) {
    import_error(run, entry.line, "%s: the translation is not well-formed UTF-8", entry.msgctxt);
    return false;
  }
  if (c.fault == ConvertFault::kNone && !directives_match(run, entry)) return false;
  if (c.fault == ConvertFault::kTooLong || !build_line(w, w.text.data())) {
    import_error(run, entry.line, "%s: the translation cannot be written on one line of %u characters",
                 entry.msgctxt, kLineChars);
    return false;
  }
  return true;
}

// A comment line in the code page: a character it lacks, a byte that is no
// UTF-8 and a control byte (which would end the line) become '?'.
void comment_to_code_page(ImportRun& run, char* text, std::span<char> dst) {
  for (char* at = text; *at != '\0'; ++at) {
    if (is_control(*at) && *at != '\t') *at = '?';
  }
  for (;;) {
    const Conversion c = charset_from_utf8(run.charset, text, dst);
    if (c.fault != ConvertFault::kUnmapped && c.fault != ConvertFault::kBadUtf8) return;
    char* bad = text + c.at;
    size_t n = 1;  // the bytes of the character at fault
    while (bad[n] != '\0' && (static_cast<uint8_t>(bad[n]) & 0xC0) == 0x80) ++n;
    *bad = '?';
    std::memmove(bad + 1, bad + n, std::strlen(bad + n) + 1);
  }
}

// The entry's translator comments, written back above its line: a mark
// ("!same") as ";!same", any other comment as ";# text"; each cut to one
// line the compiler reads whole, so no rest of it is read as a line of its own.
void put_comments(ImportRun& run, const Entry& entry) {
  ImportWork& w = run.work;
  const char* all = in_utf8(run, po_message_comments(entry.message), w.msgstr);
  if (all == nullptr || *all == '\0') return;
  for (const char* at = all; *at != '\0';) {
    const char* end = std::strchr(at, '\n');
    const size_t n = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    std::array<char, kUtf8Bytes> one{};
    (void)text_copy_max(one, at, static_cast<int>(std::min<size_t>(n, one.size() - 1)));
    at += end != nullptr ? n + 1 : n;
    comment_to_code_page(run, one.data(), w.text);
    std::array<char, kDumpLineBytes> line{};
    (void)text_copy(line, ";");
    (void)text_append(line, w.text.data());
    const MarkKind kind = mark_of(line.data());
    if (kind != MarkKind::kSame && kind != MarkKind::kReview) {  // a comment, "!" or not: ";# text"
      (void)text_copy(line, w.text[0] == '\0' ? ";#" : ";# ");
      (void)text_append(line, w.text.data());
    }
    line[kLineChars] = '\0';
    put_line(run, line.data());
  }
}

// Which line a string line of the reference gets; counts it.
const char* string_line(ImportRun& run) {
  ImportWork& w = run.work;
  const char* as_read = w.line.text.data();
  if (w.line.decides == 0) return as_read;  // a later line decides its ID
  ++run.counts.lines;
  po_ref_token(w.line, w.token);
  if (charset_to_utf8(run.charset, w.token.data(), w.msgctxt).fault != ConvertFault::kNone) {
    ++run.counts.missing;  // no export made an entry for it
    return as_read;
  }
  Entry* entry = find_entry(run, w.msgctxt.data());
  if (entry == nullptr) {
    ++run.counts.missing;
    return as_read;
  }
  entry->used = true;
  put_comments(run, *entry);
  if (po_message_is_fuzzy(entry->message) && !run.job.use_fuzzy) {
    ++run.counts.fuzzy;
    return as_read;
  }
  if (po_message_msgstr(entry->message)[0] == '\0') {
    ++run.counts.untranslated;
    return as_read;
  }
  copy_string_token(w.decoded, w.line.head.string);
  decode_escapes(w.decoded, w.decoded.data());
  // The msgid as the export spells it, or as older exports wrote it (CR LF and control bytes as they are).
  const char* msgid = in_utf8(run, po_message_msgid(entry->message), w.msgid);
  if (msgid == nullptr) msgid = "";
  const bool same =
      charset_to_utf8(run.charset, w.decoded.data(), w.reference_utf8).fault == ConvertFault::kNone &&
      po_spell(w.reference_po, w.reference_utf8.data()) &&
      (std::strcmp(w.reference_po.data(), msgid) == 0 || std::strcmp(w.reference_utf8.data(), msgid) == 0);
  if (!same) {
    ++run.counts.outdated;
    po_sayf(
        run.job.po_file, entry->line, "warning",
        "%s: its msgid is not the string of %s line %lu any more; that string is kept (msgmerge marks such "
        "entries fuzzy)",
        entry->msgctxt, run.job.reference, w.line.number);
    return as_read;
  }
  if (std::strcmp(po_message_msgstr(entry->message), po_message_msgid(entry->message)) == 0) {
    ++run.counts.translated;
    return as_read;
  }
  if (!translate_line(run, *entry)) return as_read;
  ++run.counts.translated;
  return w.built.data();
}

// Each piece of the reference as it stands, or with its string replaced;
// replaced pieces get a line of their own, as the compiler reads them.
void write_lines(ImportRun& run) {
  ImportWork& w = run.work;
  while (po_ref_next(run.reader, w.line)) {
    if (w.line.continued && w.line.text[0] == '\0') {  // the end of a line of exactly 255 characters
      raw_piece(run, run.line_open);
      continue;
    }
    const char* text = w.line.table_line ? string_line(run) : w.line.text.data();
    if (text == w.line.text.data()) {
      raw_piece(run, true);
      continue;
    }
    if (run.line_open) put_bytes(run, "\r\n", 2);
    put_line(run, text);
    raw_piece(run, false);
    run.line_open = false;
  }
  if (run.line_open) put_bytes(run, "\r\n", 2);
  flush_out(run);
}

// An unmerged PO file made against an older reference may hold IDs the
// reference no longer has: passed over, as msgmerge makes them obsolete.
void report_unused(ImportRun& run) {
  for (uint16_t i = 0; i < run.entry_count; ++i) {
    const Entry& e = run.work.entries[i];
    if (e.used) continue;
    ++run.counts.skipped;
    po_sayf(run.job.po_file, e.line, "warning",
            "%s: %s has no string line of that name; the entry is skipped", e.msgctxt, run.job.reference);
  }
}

// --- The run ------------------------------------------------------------------

// libgettextpo's reader, told to (OLD_PO_FILE_INPUT), looks for character
// boundaries only at line ends and quotes instead of through iconv at every
// character: that is half the work of an import. It is safe only where no
// byte 0x5C or 0x22 sits inside a character, as in UTF-8 (in Shift_JIS or
// GBK one can); the UTF-8 check the library then leaves out, po_raw made.
po_file_t read_po_file(const char* name, const PoRaw& raw) {
  const int set_here = raw.utf8 ? os_env_default("OLD_PO_FILE_INPUT", "1") : 0;
  g_po_lib.file = name;  // a fatal error of the reader is reported with it
  po_file_t file = po_file_read(name, po_lib_handler());
  if (set_here == 1) os_env_clear("OLD_PO_FILE_INPUT");  // a later reader of another charset is not fooled
  return file;
}

// The output takes what was written only when all went well.
bool finish_output(ImportRun& run) {
  if (run.errors != 0) {
    output_discard(run.output);
    po_say(run.job.output, 0, "error", "nothing is written; the file is left as it was");
    return false;
  }
  return output_commit(run.output);  // says why when it cannot
}

void report_counts(const ImportRun& run) {
  const Counts& c = run.counts;
  con_text(run.job.output);  // names whole, however long
  con_print(": %lu string lines, %lu translated", c.lines, c.translated);
  const uint32_t kept = c.fuzzy + c.untranslated + c.outdated + c.missing;
  if (kept != 0) {
    con_print("; %lu keep the reference's string: %lu fuzzy, %lu untranslated, %lu outdated, %lu not in ",
              kept, c.fuzzy, c.untranslated, c.outdated, c.missing);
    con_text(run.job.po_file);
  }
  if (c.skipped != 0) con_print("; %lu entries skipped", c.skipped);
  if (c.refused != 0) con_print("; %lu with a directive error keep the reference's string", c.refused);
  con_print("\r\n");
}

int import_run(ImportRun& run) {
  const PoImportJob& job = run.job;
  PoRaw raw;
  const PoRawResult checked = po_raw_check(job.po_file, raw);
  if (checked == PoRawResult::kCannotOpen) return po_cannot_open(job.po_file);
  if (checked == PoRawResult::kFaulty) {
    po_say(job.output, 0, "error", "nothing is written; the file is left as it was");
    return kToolFailed;
  }
  run.file = read_po_file(job.po_file, raw);
  if (run.file == nullptr) return po_cannot_open(job.po_file);
  if (g_po_lib.kept_count != 0) po_lib_print(job.po_file);
  if (g_po_lib.errors != 0 || !index_file(run)) {
    po_say(job.output, 0, "error", "nothing is written; the file is left as it was");
    return kToolFailed;
  }
  if (!po_ref_open(run.reader, job.reference, run.work.decisions))
    return run.reader.failed              ? kToolCannotRead
           : run.reader.out_of_range != 0 ? kToolFailed
                                          : po_cannot_open(job.reference);
  run.raw_slot = file_open(job.reference, kRawRequest);
  if (run.raw_slot == kNoSlot) return po_cannot_open(job.reference);
  if (!output_open(run.output)) return kToolCannotWrite;
  write_lines(run);
  if (run.reader.failed || run.raw_failed) {
    po_read_failed(job.reference);
    output_discard(run.output);
    po_say(job.output, 0, "error", "nothing is written; the file is left as it was");
    return kToolCannotRead;  // the entries behind the failure were never looked for
  }
  report_unused(run);
  if (!finish_output(run)) {
    if (run.reader.failed) return kToolCannotRead;
    return run.errors != 0 ? kToolFailed : kToolCannotWrite;
  }
  if (run.output.descriptor != 1) report_counts(run);  // it would land inside the file written there
  return run.counts.refused != 0 ? kToolFailed : kToolOk;
}

}  // namespace

int po_import(const PoImportJob& job) {
  po_lib_reset();
  set_delimiters(kSourceDelimiters);
  ImportRun run{.job = job, .work = s_import, .counts = {}};
  diag_set_charset(job.charset);
  const std::array<const char*, 2> inputs = {job.po_file, job.reference};
  if (const int status = output_prepare(run.output, job.output, inputs); status != kToolOk) return status;
  if (const CharsetOpen opened = charset_open(run.charset, job.charset); opened != CharsetOpen::kOk) {
    po_charset_say(opened, job.charset);
    return kToolUsage;
  }
  const int status = import_run(run);
  output_discard(run.output);                                   // nothing when it was put in place
  if (run.raw_slot != kNoSlot) (void)file_close(run.raw_slot);  // read only: nothing can be lost
  if (run.file != nullptr) po_file_free(run.file);
  po_ref_close(run.reader);
  charset_close(run.charset);
  charset_close(run.po_charset);
  return status;
}
