// How this works: the translation, if any, is read whole as the compiler
// reads it (decoded_read: per table, the string each ID ends up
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
#include "diag.h"
#include "encoding.h"
#include "file_table.h"
#include "format.h"
#include "kept_lines.h"
#include "marks.h"
#include "os.h"
#include "output.h"
#include "po_content.h"
#include "po_lib.h"
#include "po_reference.h"
#include "po_write.h"
#include "source.h"
#include "source_decoded.h"
#include "status.h"
#include "table_format.h"
#include "text.h"
#include "token.h"

namespace {

constexpr uint16_t kUtf8Bytes = 4 * kLineBytes;  // a line's bytes, each at most 4 in UTF-8
constexpr uint16_t kNotesBytes = 4096;           // the comment lines above one entry, the nearest kept
constexpr uint16_t kHeaderBytes = 1024;

// Static storage, set anew by every export (the translation is decoded
// into decoded_slot(1)).
struct ExportWork {
  KeptLines kept;  // the translation's lines as written, for the translator's comments and marks
  RefDecisions decisions;
  RefLine line;
  std::array<char, kLineBytes> token{};
  std::array<char, 4 * kLineBytes> shown{};  // the token for a message: each byte up to 4
  std::array<char, kLineBytes> decoded{};
  std::array<char, kUtf8Bytes> msgctxt{};
  std::array<char, kUtf8Bytes> msgid{};
  std::array<char, kUtf8Bytes> msgstr{};
  std::array<char, kUtf8Bytes> note{};
  std::array<char, kUtf8Bytes> plain{};      // a string in UTF-8 before its PO spelling
  std::array<char, kNotesBytes> notes{};     // "text\n" per comment line
  std::array<char, kNotesBytes> comments{};  // the translator's, "text\n" per line
  std::array<char, kHeaderBytes> header{};
};
ExportWork s_export;

// The translation in decoded_slot(1), as the reading below puts it; the
// previous reference (--previous) in decoded_slot(0).
const DecodedSource& translation() { return decoded_slot(1); }
const DecodedSource& previous() { return decoded_slot(0); }

struct ExportRun {
  const PoExportJob& job;
  ExportWork& work;
  Charset charset{};
  RefReader reader{};
  po_file_t file = nullptr;
  po_message_iterator_t at = nullptr;
  uint32_t entries = 0;
  uint32_t translated = 0;
  uint32_t obsolete = 0;  // IDs of the translation the reference lacks, written as #~ entries
  uint32_t changed = 0;   // translated entries whose English changed since the previous reference
  Utf8Scan utf8{};        // of the reference's bytes
  bool failed = false;
  Output out{};  // on the stack: its handles start at -1, which zero-filled storage cannot hold
};

// The line's first token, as it stands, for a message.
const char* shown_token(ExportRun& run) {
  return diag_quote(run.work.shown, run.work.token.data(), run.work.token.size(), kLineBytes,
                    DiagForm::kAsItStands);
}

// A string into UTF-8; an unmapped byte is an error of FILE:LINE (LINE 0: none known).
bool to_utf8(ExportRun& run, const char* text, std::span<char> dst, const char* file, uint32_t line) {
  const Conversion c = charset_to_utf8(run.charset, text, dst);
  if (c.fault == ConvertFault::kNone) return true;
  run.failed = true;
  if (c.fault == ConvertFault::kUnmapped) {
    po_sayf(file, line, "error", "%s: byte 0x%02X of its string has no character in %s", shown_token(run),
            static_cast<uint8_t>(text[c.at]), run.job.charset);
  } else {
    po_sayf(file, line, "error", "%s: its string does not fit in UTF-8 in %u bytes", shown_token(run),
            static_cast<uint32_t>(dst.size()));
  }
  return false;
}

// A board string into its PO spelling (po_content), reported as to_utf8 does.
bool to_po(ExportRun& run, const char* text, std::span<char> dst, const char* file, uint32_t line) {
  if (!to_utf8(run, text, run.work.plain, file, line)) return false;
  if (po_spell(dst, run.work.plain.data())) return true;
  run.failed = true;
  po_sayf(file, line, "error", "%s: its string does not fit in UTF-8 in %u bytes", run.work.token.data(),
          static_cast<uint32_t>(dst.size()));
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
  kept_append_line(run.work.notes, run.work.note.data(), "\n");
}

void decode(const char* at, std::span<char> dst) {
  copy_string_token(dst, at);
  decode_escapes(dst, dst.data());
}

// The table (0 S, 1 C) whose string an entry of this line takes from a
// translation: S when the line decides it and the translation has it.
int16_t taken_table(const RefLine& line, const DecodedSource& t) {
  const uint16_t id = line.head.id;
  if ((line.decides & kRefTableS) != 0 && t.has[0][id]) return 0;
  if ((line.decides & kRefTableC) != 0 && t.has[1][id]) return 1;
  return -1;
}

// The translation's string for the tables this line decides, or nullptr.
// An N line decides both tables; a translation may give them different
// strings, of which the S table's is taken.
const char* translated_string(ExportRun& run) {
  const RefLine& line = run.work.line;
  const DecodedSource& t = decoded_slot(1);
  const uint16_t id = line.head.id;
  const bool s = (line.decides & kRefTableS) != 0 && t.has[0][id];
  const bool c = (line.decides & kRefTableC) != 0 && t.has[1][id];
  if (s && c && std::strcmp(decoded_text(t, 0, id), decoded_text(t, 1, id)) != 0) {
    po_sayf(run.job.translation, 0, "warning", "SM%u and CM%u differ; the entry %s takes SM%u's string", id,
            id, shown_token(run), id);
  }
  const int16_t table = taken_table(line, t);
  if (table < 0) return nullptr;
  const char* text = decoded_text(t, static_cast<uint16_t>(table), id);
  if (*text == '\0' && run.work.decoded[0] != '\0') {
    po_sayf(run.job.translation, t.line[static_cast<size_t>(table)][id], "warning",
            "%cM%u: the translation is empty, and a PO file cannot tell that from an untranslated entry: "
            "import gives back the reference's string",
            kTableKinds[static_cast<size_t>(table)].letter, id);
  }
  return text;
}

// With --previous: a translated entry whose English changed since the
// translation was made is fuzzy, with the old English as its previous
// msgid, as msgmerge marks it.
void mark_changed(ExportRun& run, po_message_t message) {
  ExportWork& w = run.work;
  const int16_t table = taken_table(w.line, translation());
  const uint16_t id = w.line.head.id;
  if (run.job.previous == nullptr || table < 0 || w.msgstr[0] == '\0') return;
  const auto t = static_cast<size_t>(table);
  const DecodedSource& old = previous();
  const char* english = decoded_text(old, static_cast<uint16_t>(t), id);
  if (!old.has[t][id] || std::strcmp(english, w.decoded.data()) == 0) return;
  if (!to_po(run, english, w.note, run.job.previous, old.line[t][id])) return;
  po_message_set_fuzzy(message, 1);
  po_message_set_prev_msgctxt(message, w.msgctxt.data());  // the ID stays; msgmerge writes it too
  po_message_set_prev_msgid(message, w.note.data());
  ++run.changed;
}

// A translator's comment line (";# text") or mark (";!same") of the
// translation as a PO translator comment: "text", "!same".
void add_comment(const char* line, void* context) {
  ExportRun& run = *static_cast<ExportRun*>(context);
  const bool mark = mark_of(line) != MarkKind::kComment;
  std::array<char, kLineBytes> text{};
  (void)text_copy(text, mark ? skip_delimiters(line) + 1 : mark_text(line));
  note_to_utf8(run, text.data());
  if (std::strlen(run.work.comments.data()) + std::strlen(run.work.note.data()) + 2 >= kNotesBytes) return;
  (void)text_append(run.work.comments, run.work.note.data());
  (void)text_append(run.work.comments, "\n");
}

void add_translator_comments(ExportRun& run, po_message_t message) {
  ExportWork& w = run.work;
  if (run.job.translation == nullptr) return;
  const int16_t table = taken_table(w.line, translation());
  if (table < 0) return;
  const KeptLine& k = w.kept.kept[static_cast<size_t>(table)][w.line.head.id];
  if (!k.has) return;
  w.comments[0] = '\0';
  kept_notes(w.kept, k, add_comment, &run);
  if (w.comments[0] != '\0') po_message_set_comments(message, w.comments.data());
}

void add_entry(ExportRun& run) {
  ExportWork& w = run.work;
  const RefLine& line = w.line;
  po_ref_token(line, w.token);
  bool ok = to_utf8(run, w.token.data(), w.msgctxt, run.job.reference, line.number);
  decode(line.head.string, w.decoded);
  ok = to_po(run, w.decoded.data(), w.msgid, run.job.reference, line.number) && ok;
  w.msgstr[0] = '\0';
  if (run.job.translation != nullptr) {
    const char* text = translated_string(run);
    if (text != nullptr) ok = to_po(run, text, w.msgstr, run.job.translation, 0) && ok;
    if (text != nullptr && *text != '\0' && ok) ++run.translated;
  }
  if (!ok) return;
  po_message_t message = po_message_create();
  po_message_set_msgctxt(message, w.msgctxt.data());
  po_message_set_msgid(message, w.msgid.data());
  po_message_set_msgstr(message, w.msgstr.data());
  if (const PoFormat format = po_format_of(w.decoded.data()); format != PoFormat::kNone)
    po_message_set_format(message, "c-format", format == PoFormat::kC ? 1 : 0);
  if (w.notes[0] != '\0') po_message_set_extracted_comments(message, w.notes.data());
  po_message_add_filepos(message, run.job.reference, line.number);
  mark_changed(run, message);
  add_translator_comments(run, message);
  po_message_insert(run.at, message);
  ++run.entries;
}

// A line that decides nothing: a later line of the same table and ID wins.
void skip_overridden(ExportRun& run) {
  const RefLine& line = run.work.line;
  po_ref_token(line, run.work.token);
  const uint16_t table = decoded_table_of(line.head.letter);
  po_sayf(run.job.reference, line.number, "warning",
          "%s is given again at line %lu, which wins; this line gets no entry", shown_token(run),
          run.work.decisions.line[table][line.head.id]);
}

// A byte-order mark hides the first line's ID from the compiler: an error.
void report_bom(ExportRun& run, const char* file) {
  run.failed = true;
  po_say(
      file, 1, "error",
      "the file begins with a UTF-8 byte-order mark (EF BB BF): the compiler reads it as part of the first "
      "token and skips that line; save the file without it, in the board's code page");
}

// Bytes above 127 that all form UTF-8 sequences: each would be exported as
// two or three code-page characters.
void report_utf8(ExportRun& run, const char* file, const Utf8Scan& scan) {
  if (!encoding_looks_utf8(scan)) return;
  po_sayf(
      file, scan.first_line, "warning",
      "the bytes above 127 on this line and %lu more form UTF-8 sequences: the file looks saved as UTF-8, "
      "but they are read as %s; convert it with iconv -f UTF-8 -t %s",
      scan.utf8_lines - 1, run.job.charset, run.job.charset);
}

void read_entries(ExportRun& run) {
  ExportWork& w = run.work;
  w.notes[0] = '\0';
  while (po_ref_next(run.reader, w.line)) {
    encoding_scan(run.utf8, w.line.text.data(), w.line.number);
    if (w.line.number == 1 && !w.line.continued && encoding_has_bom(w.line.text.data()))
      report_bom(run, run.job.reference);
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

// An ID of the translation that the reference no longer has: an obsolete
// entry (#~), as msgmerge keeps one, so the translation is not lost. Its
// msgid is the previous reference's English when known, else the
// translation itself.
void add_obsolete(ExportRun& run, uint16_t table, uint16_t id) {
  ExportWork& w = run.work;
  const DecodedSource& t = translation();
  const DecodedSource& old = previous();
  (void)buf_print(w.token, "%cM%03u", t.letter[table][id], id);
  const bool known = run.job.previous != nullptr && old.has[table][id];
  const char* english = known ? decoded_text(old, table, id) : decoded_text(t, table, id);
  bool ok = to_utf8(run, w.token.data(), w.msgctxt, run.job.translation, t.line[table][id]);
  ok = to_po(run, english, w.msgid, known ? run.job.previous : run.job.translation,
             known ? old.line[table][id] : t.line[table][id]) &&
       ok;
  ok = to_po(run, decoded_text(t, table, id), w.msgstr, run.job.translation, t.line[table][id]) && ok;
  if (!ok) return;
  po_message_t message = po_message_create();
  po_message_set_msgctxt(message, w.msgctxt.data());
  po_message_set_msgid(message, w.msgid.data());
  po_message_set_msgstr(message, w.msgstr.data());
  po_message_set_obsolete(message, 1);
  po_message_insert(run.at, message);
  ++run.obsolete;
}

void add_obsolete_entries(ExportRun& run) {
  const DecodedSource& t = translation();
  const RefDecisions& d = run.work.decisions;
  for (uint16_t table = 0; table < 2; ++table) {
    for (uint16_t id = 0; id < kMaxStringIds; ++id) {
      if (!t.has[table][id] || d.ordinal[table][id] != 0) continue;
      // An N line of the translation stands for both tables: one entry when both are gone.
      const bool shared = table == 1 && t.letter[1][id] == 'N' && t.has[0][id] &&
                          t.line[0][id] == t.line[1][id] && d.ordinal[0][id] == 0;
      if (!shared) add_obsolete(run, table, id);
    }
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
  Output& out = run.out;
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
  if (job.translation != nullptr && !decoded_read(job.translation, decoded_slot(1)))
    return po_cannot_open(job.translation);
  if (job.translation != nullptr && decoded_slot(1).read_failed) {
    po_read_failed(job.translation);
    return kToolCannotRead;
  }
  if (job.translation != nullptr) {
    const KeptRead read = kept_read(run.work.kept, job.translation);
    if (read == KeptRead::kCannotOpen) return po_cannot_open(job.translation);
    if (read == KeptRead::kReadFailed) return kToolCannotRead;
    if (read == KeptRead::kOutOfRange) return kToolFailed;
  }
  if (job.previous != nullptr && !decoded_read(job.previous, decoded_slot(0)))
    return po_cannot_open(job.previous);
  if (job.previous != nullptr && decoded_slot(0).read_failed) {
    po_read_failed(job.previous);
    return kToolCannotRead;
  }
  if (!po_ref_open(run.reader, job.reference, run.work.decisions))
    return run.reader.failed              ? kToolCannotRead
           : run.reader.out_of_range != 0 ? kToolFailed
                                          : po_cannot_open(job.reference);
  run.file = po_file_create();
  run.at = po_message_iterator(run.file, nullptr);
  po_message_t header = po_message_create();
  build_header(run, header);
  po_message_insert(run.at, header);
  if (job.translation != nullptr && run.work.kept.bom) report_bom(run, job.translation);
  read_entries(run);
  report_utf8(run, job.reference, run.utf8);
  if (job.translation != nullptr) report_utf8(run, job.translation, run.work.kept.utf8);
  if (job.translation != nullptr) add_obsolete_entries(run);
  if (run.reader.failed) {
    po_read_failed(job.reference);
    run.failed = true;
  }
  if (run.failed) {
    po_say(job.output != nullptr ? job.output : "standard output", 0, "error", "nothing is written");
    return run.reader.failed ? kToolCannotRead : kToolFailed;
  }
  if (!write_file(run)) return kToolCannotWrite;
  // The summary would land inside the file when the output is standard output.
  if (job.output == nullptr || run.out.descriptor == 1) return kToolOk;
  // Names go out whole, however long; con_print's buffer would cut them.
  con_text(job.output);
  con_print(job.translation == nullptr ? ": a template of %lu entries from " : ": %lu entries from ",
            run.entries);
  con_text(job.reference);
  if (job.translation != nullptr) {
    con_print(", %lu of them translated in ", run.translated);
    con_text(job.translation);
  }
  if (run.changed != 0) con_print(", %lu fuzzy as their English changed", run.changed);
  if (run.obsolete != 0) con_print("; %lu obsolete, the reference lacks them", run.obsolete);
  con_print("\r\n");
  return kToolOk;
}

}  // namespace

int po_export(const PoExportJob& job) {
  po_lib_reset();
  set_delimiters(kSourceDelimiters);
  ExportRun run{.job = job, .work = s_export};
  diag_set_charset(job.charset);
  const std::array<const char*, 3> inputs = {job.reference, job.translation, job.previous};
  if (const int status = output_prepare(run.out, job.output, inputs); status != kToolOk) return status;
  // Without the library's check of every character's boundary its writer
  // takes a third of the work, and the strings are well-formed UTF-8 from
  // iconv; a value the user set is left as it is.
  (void)os_env_default("OLD_PO_FILE_OUTPUT", "1");  // left unset, the export is only slower
  if (const CharsetOpen opened = charset_open(run.charset, job.charset); opened != CharsetOpen::kOk) {
    po_charset_say(opened, job.charset);
    return kToolUsage;
  }
  return finish(run, export_run(run));
}
