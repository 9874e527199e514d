// How this works: the translation, if any, is read whole as the compiler
// reads it (compare_read_source: per table, the string each ID ends up
// with). The reference is read twice (po_reference): once to learn which
// line decides each ID, then line by line to build the entries in memory
// with libgettextpo, which writes the file at the end through po_write into
// the output (output.h), so a failed run changes nothing. Every problem in
// the sources is reported before anything is written.
#include "po_export.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "charset.h"
#include "compare.h"
#include "file_table.h"
#include "format.h"
#include "os.h"
#include "output.h"
#include "po_lib.h"
#include "po_reference.h"
#include "po_write.h"
#include "source.h"
#include "status.h"
#include "text.h"
#include "token.h"

namespace {

constexpr uint16_t kUtf8Bytes = 4 * kLineBytes;  // a line's bytes, each at most 4 in UTF-8
constexpr uint16_t kNotesBytes = 4096;           // the comment lines above one entry, the nearest kept
constexpr uint16_t kHeaderBytes = 1024;

// About 600 KB, most of it the decoded translation: static storage, set anew
// by every export.
struct ExportWork {
  CompareSource translation;
  RefDecisions decisions;
  RefLine line;
  std::array<char, kLineBytes> token{};
  std::array<char, kLineBytes> decoded{};
  std::array<char, kUtf8Bytes> msgctxt{};
  std::array<char, kUtf8Bytes> msgid{};
  std::array<char, kUtf8Bytes> msgstr{};
  std::array<char, kUtf8Bytes> note{};
  std::array<char, kNotesBytes> notes{};  // "text\n" per comment line
  std::array<char, kHeaderBytes> header{};
  Output out;
};
ExportWork s_export;

struct ExportRun {
  const PoExportJob& job;
  ExportWork& work;
  Charset charset{};
  RefReader reader{};
  po_file_t file = nullptr;
  po_message_iterator_t at = nullptr;
  uint32_t entries = 0;
  uint32_t translated = 0;
  bool failed = false;
};

// A string into UTF-8; an unmapped byte is an error of FILE:LINE (LINE 0: none known).
bool to_utf8(ExportRun& run, const char* text, std::span<char> dst, const char* file, uint32_t line) {
  const Conversion c = charset_to_utf8(run.charset, text, dst);
  if (c.fault == ConvertFault::kNone) return true;
  run.failed = true;
  if (c.fault == ConvertFault::kUnmapped) {
    po_sayf(file, line, "error", "%s: byte 0x%02X of its string has no character in %s",
            run.work.token.data(), static_cast<uint8_t>(text[c.at]), run.job.charset);
  } else {
    po_sayf(file, line, "error", "%s: its string does not fit in UTF-8 in %u bytes", run.work.token.data(),
            static_cast<uint32_t>(dst.size()));
  }
  return false;
}

// Comments are notes for the translator, never read back: a byte without a
// character becomes '?', and control bytes a PO comment cannot hold too.
void note_to_utf8(ExportRun& run, char* text) {
  for (char* at = text; *at != '\0'; ++at) {
    if (is_control(*at) && *at != '\t') *at = '?';
  }
  for (;;) {
    const Conversion c = charset_to_utf8(run.charset, text, run.work.note);
    if (c.fault != ConvertFault::kUnmapped) return;
    text[c.at] = '?';
  }
}

// One comment line standing above the next entry. When the notes are full,
// the oldest lines go, so the ones nearest the entry stay.
void add_note(ExportRun& run) {
  char* text = run.work.line.text.data();
  text = const_cast<char*>(skip_delimiters(text)) + 1;  // behind the ';'
  if (*text == ' ') ++text;
  note_to_utf8(run, text);
  std::array<char, kNotesBytes>& notes = run.work.notes;
  const size_t need = std::strlen(run.work.note.data()) + 1;
  size_t used = std::strlen(notes.data());
  while (used + need >= notes.size()) {
    const char* end = std::strchr(notes.data(), '\n');
    const size_t drop = static_cast<size_t>(end - notes.data()) + 1;
    std::memmove(notes.data(), notes.data() + drop, used - drop + 1);
    used -= drop;
  }
  (void)text_append(notes, run.work.note.data());
  (void)text_append(notes, "\n");
}

void decode(const char* at, std::span<char> dst) {
  copy_string_token(dst, at);
  decode_escapes(dst, dst.data());
}

// The translation's string for the tables this line decides, or nullptr.
// An N line decides both tables; a translation may give them different
// strings, of which the S table's is taken.
const char* translated_string(ExportRun& run) {
  const RefLine& line = run.work.line;
  const CompareSource& t = run.work.translation;
  const uint16_t id = line.head.id;
  const bool s = (line.decides & kRefTableS) != 0 && t.has[0][id];
  const bool c = (line.decides & kRefTableC) != 0 && t.has[1][id];
  if (s && c && std::strcmp(t.text[0][id].data(), t.text[1][id].data()) != 0) {
    po_sayf(run.job.translation, 0, "warning", "SM%u and CM%u differ; the entry %s takes SM%u's string", id,
            id, run.work.token.data(), id);
  }
  if (s) return t.text[0][id].data();
  return c ? t.text[1][id].data() : nullptr;
}

void add_entry(ExportRun& run) {
  ExportWork& w = run.work;
  const RefLine& line = w.line;
  po_ref_token(line, w.token);
  bool ok = to_utf8(run, w.token.data(), w.msgctxt, run.job.reference, line.number);
  decode(line.head.string, w.decoded);
  ok = to_utf8(run, w.decoded.data(), w.msgid, run.job.reference, line.number) && ok;
  w.msgstr[0] = '\0';
  if (run.job.translation != nullptr) {
    const char* text = translated_string(run);
    if (text != nullptr) ok = to_utf8(run, text, w.msgstr, run.job.translation, 0) && ok;
    if (text != nullptr && ok) ++run.translated;
  }
  if (!ok) return;
  po_message_t message = po_message_create();
  po_message_set_msgctxt(message, w.msgctxt.data());
  po_message_set_msgid(message, w.msgid.data());
  po_message_set_msgstr(message, w.msgstr.data());
  if (w.notes[0] != '\0') po_message_set_extracted_comments(message, w.notes.data());
  po_message_add_filepos(message, run.job.reference, line.number);
  po_message_insert(run.at, message);
  ++run.entries;
}

// A line that decides nothing: a later line of the same table and ID wins.
void skip_overridden(ExportRun& run) {
  const RefLine& line = run.work.line;
  po_ref_token(line, run.work.token);
  const uint16_t table = line.head.letter == 'C' ? 1 : 0;
  po_sayf(run.job.reference, line.number, "warning",
          "%s is given again at line %lu, which wins; this line gets no entry", run.work.token.data(),
          run.work.decisions.line[table][line.head.id]);
}

void read_entries(ExportRun& run) {
  ExportWork& w = run.work;
  w.notes[0] = '\0';
  while (po_ref_next(run.reader, w.line)) {
    if (w.line.kind == SourceLineKind::kComment) {
      add_note(run);
      continue;
    }
    if (w.line.continued && w.line.text[0] == '\0') continue;  // the end of a line of exactly 255 characters
    if (w.line.table_line && w.line.decides != 0) add_entry(run);
    if (w.line.table_line && w.line.decides == 0) skip_overridden(run);
    w.notes[0] = '\0';  // a blank line or another line ends the notes
  }
}

// The file-name part, with anything that is not printable ASCII as '?'.
void plain_name(std::span<char> dst, const char* path) {
  std::array<char, 8> dir{};
  (void)text_copy(dst, split_path(dir, path));
  for (char& c : dst) {
    if (c == '\0') break;
    if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) > 0x7E) c = '?';
  }
}

void build_header(ExportRun& run, po_message_t header) {
  std::array<char, 256> ref{};
  std::array<char, 256> translation{};
  plain_name(ref, run.job.reference);
  OsUtcTime now;
  std::array<char, 32> date{};
  if (os_utc_time(now)) {
    (void)buf_print(date, "%04lu-%02u-%02u %02u:%02u+0000", now.year, now.month, now.day, now.hour,
                    now.minute);
  }
  const bool pot = run.job.translation == nullptr;
  const char* language = run.job.language != nullptr ? run.job.language : "";
  (void)buf_print(
      run.work.header,
      "Project-Id-Version: %s\nReport-Msgid-Bugs-To: \nPOT-Creation-Date: %s\nPO-Revision-Date: %s\n"
      "Last-Translator: %s\nLanguage-Team: %s\nLanguage: %s\nMIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n"
      "X-Generator: langtool po export\n",
      ref.data(), date.data(), pot ? "YEAR-MO-DA HO:MI+ZONE" : date.data(),
      pot ? "FULL NAME <EMAIL@ADDRESS>" : "", pot ? "LANGUAGE <LL@li.org>" : "", language);
  po_message_set_msgid(header, "");
  po_message_set_msgstr(header, run.work.header.data());
  std::array<char, 600> comment{};
  if (pot) {
    (void)buf_print(comment, "Translation template of %s for the Vorn board, made by langtool po export.\n",
                    ref.data());
    po_message_set_fuzzy(header, 1);
  } else {
    plain_name(translation, run.job.translation);
    (void)buf_print(comment, "%s against %s for the Vorn board, made by langtool po export.\n",
                    translation.data(), ref.data());
  }
  po_message_set_comments(header, comment.data());
}

// Writes the file into the output, which takes it only when every byte got there.
bool write_file(ExportRun& run) {
  Output& out = run.work.out;
  if (!output_open(out)) return false;
  if (!po_write(run.file, out)) {
    output_discard(out);
    return false;
  }
  return output_commit(out);
}

int finish(ExportRun& run, int status) {
  if (run.at != nullptr) po_message_iterator_free(run.at);
  if (run.file != nullptr) po_file_free(run.file);
  po_ref_close(run.reader);
  charset_close(run.charset);
  return status;
}

int export_run(ExportRun& run) {
  const PoExportJob& job = run.job;
  if (job.translation != nullptr && !compare_read_source(job.translation, run.work.translation))
    return po_cannot_open(job.translation);
  if (job.translation != nullptr && run.work.translation.read_failed) {
    po_read_failed(job.translation);
    return kToolFailed;
  }
  if (!po_ref_open(run.reader, job.reference, run.work.decisions))
    return run.reader.out_of_range != 0 || run.reader.failed ? kToolFailed : po_cannot_open(job.reference);
  run.file = po_file_create();
  run.at = po_message_iterator(run.file, nullptr);
  po_message_t header = po_message_create();
  build_header(run, header);
  po_message_insert(run.at, header);
  read_entries(run);
  if (run.reader.failed) {
    po_read_failed(job.reference);
    run.failed = true;
  }
  if (run.failed) {
    po_say(job.output != nullptr ? job.output : "standard output", 0, "error", "nothing is written");
    return kToolFailed;
  }
  if (!write_file(run)) return kToolFailed;
  // The summary would land inside the file when the output is standard output.
  if (job.output == nullptr || run.work.out.descriptor == 1) return kToolOk;
  // Names go out whole, however long; con_print's buffer would cut them.
  con_text(job.output);
  con_print(job.translation == nullptr ? ": a template of %lu entries from " : ": %lu entries from ",
            run.entries);
  con_text(job.reference);
  if (job.translation != nullptr) {
    con_print(", %lu of them translated in ", run.translated);
    con_text(job.translation);
  }
  con_print("\r\n");
  return kToolOk;
}

}  // namespace

int po_export(const PoExportJob& job) {
  po_lib_reset();
  set_delimiters(kSourceDelimiters);
  ExportRun run{.job = job, .work = s_export};
  const std::array<const char*, 2> inputs = {job.reference, job.translation};
  if (const int status = output_prepare(run.work.out, job.output, inputs); status != kToolOk) return status;
  // Without the library's check of every character's boundary its writer
  // takes a third of the work, and the strings are well-formed UTF-8 from
  // iconv; a value the user set is left as it is.
  (void)os_env_default("OLD_PO_FILE_OUTPUT", "1");  // left unset, the export is only slower
  if (const CharsetOpen opened = charset_open(run.charset, job.charset); opened != CharsetOpen::kOk) {
    charset_say(opened, job.charset);
    return kToolUsage;
  }
  return finish(run, export_run(run));
}
