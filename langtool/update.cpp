// How this works: TRANSLATION is read once into a table of its deciding
// string lines, per table and ID, each with the translator's comment and
// mark lines that stood directly above it; OLD_REFERENCE is read as the
// compiler reads it (decoded_read, into decoded_slot(0)). NEW_REFERENCE is then walked line
// by line (po_reference) and written out through the output module, each
// string line that decides an ID replaced by what the translation has for
// it. All in static storage, set anew by every run.
#include "update.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "diag.h"
#include "dump.h"
#include "file_table.h"
#include "format.h"
#include "kept_lines.h"
#include "marks.h"
#include "output.h"
#include "po_lib.h"
#include "po_reference.h"
#include "source.h"
#include "source_decoded.h"
#include "status.h"
#include "table_format.h"
#include "text.h"
#include "token.h"

namespace {

constexpr uint16_t kOutBytes = 32768;

struct UpdateWork {
  KeptLines translation;
  RefDecisions decisions;
  RefLine line;
  std::array<char, kLineBytes> english{};
  std::array<char, kLineBytes> translated{};
  std::array<char, kDumpLineBytes> built{};
  std::array<char, kOutBytes> out{};
};
UpdateWork s_update;

struct UpdateRun {
  const char* translation = nullptr;
  const char* old_reference = nullptr;
  const char* new_reference = nullptr;
  const char* output = nullptr;  // nullptr: standard output
  UpdateWork& work;
  Output out{};
  uint16_t out_fill = 0;
  uint32_t lines = 0;  // string lines that decide an ID
  uint32_t added = 0;
  uint32_t changed = 0;
  uint32_t removed = 0;
};

void decode(std::span<char> dst, const char* at) {
  copy_string_token(dst, at);
  decode_escapes(dst, dst.data());
}

// kToolOk, or the status when it cannot be opened or read (said).
int read_translation(UpdateRun& run) {
  const KeptRead read = kept_read(run.work.translation, run.translation);
  if (read == KeptRead::kCannotOpen) diag_cannot_open(run.translation);
  return read == KeptRead::kOk ? kToolOk : read == KeptRead::kOutOfRange ? kToolFailed : kToolCannotRead;
}

// --- The output -------------------------------------------------------------------

void flush_out(UpdateRun& run) {
  if (run.out_fill == 0) return;
  (void)output_write(run.out, run.work.out.data(), run.out_fill);  // a failure waits for output_commit
  run.out_fill = 0;
}

void put_text(UpdateRun& run, const char* text, size_t n) {
  if (run.out_fill + n > run.work.out.size()) flush_out(run);
  std::memcpy(run.work.out.data() + run.out_fill, text, n);
  run.out_fill = static_cast<uint16_t>(run.out_fill + n);
}

void put_line(UpdateRun& run, const char* text) {
  put_text(run, text, std::strlen(text));
  put_text(run, "\r\n", 2);
}

// A review mark that quotes an English string as a source writes it, cut
// with "..." where the line would pass 255 characters.
void put_review(UpdateRun& run, const char* lead, const char* english) {
  std::array<char, kDumpLineBytes> line{};
  std::array<char, kLineBytes> text{};
  (void)text_copy(text, english);
  for (size_t length = std::strlen(text.data());; length = length > 8 ? length - 8 : 0) {
    text[length] = '\0';
    (void)buf_print(line, "%s %s ", kMarkReview, lead);
    const size_t used = std::strlen(line.data());
    const bool cut = length < std::strlen(english);
    const int32_t n = encode_string(std::span<char>(line).subspan(used, kLineChars - used - 3), text.data(),
                                    kStringForms[0]);
    if (n != kEncodeNoFit || length == 0) {
      if (cut) (void)text_append(line, "...");
      put_line(run, line.data());
      return;
    }
  }
}

// The translation's string under the new line's head, when the heads differ.
const char* rehead(UpdateRun& run, const RefLine& line, const char* text) {
  UpdateWork& w = run.work;
  const auto head_length = static_cast<size_t>(line.head.string - line.text.data());
  for (const StringForm& form : kStringForms) {
    std::memcpy(w.built.data(), line.text.data(), head_length);
    const int32_t used = encode_string(
        std::span<char>(w.built).subspan(head_length, kLineChars - head_length + 1), text, form);
    if (used != kEncodeNoFit) return w.built.data();
  }
  return nullptr;
}

struct NoteWriter {
  UpdateRun& run;
  bool new_review;
};

void put_note(const char* line, void* context) {
  NoteWriter& w = *static_cast<NoteWriter*>(context);
  if (w.new_review && mark_of(line) == MarkKind::kReview) return;  // new review marks replace old ones
  put_line(w.run, line);
}

// One string line of NEW_REFERENCE that decides an ID.
void update_line(UpdateRun& run) {
  UpdateWork& w = run.work;
  const RefLine& line = w.line;
  const uint16_t id = line.head.id;
  ++run.lines;
  int16_t table = -1;
  const KeptLines& kept = w.translation;
  if ((line.decides & kRefTableS) != 0 && kept.kept[0][id].has) table = 0;
  if (table < 0 && (line.decides & kRefTableC) != 0 && kept.kept[1][id].has) table = 1;
  decode(w.english, line.head.string);
  const DecodedSource& old = decoded_slot(0);
  if (table < 0) {
    const bool known = ((line.decides & kRefTableS) != 0 && old.has[0][id]) ||
                       ((line.decides & kRefTableC) != 0 && old.has[1][id]);
    if (!known) {
      put_line(run, ";!review new: the English string, to translate");
      ++run.added;
    }
    put_line(run, line.text.data());
    return;
  }
  const auto t = static_cast<size_t>(table);
  const KeptLine& k = kept.kept[t][id];
  const char* old_english = decoded_text(old, static_cast<uint16_t>(t), id);
  const bool changed = old.has[t][id] && std::strcmp(old_english, w.english.data()) != 0;
  NoteWriter notes{run, changed};
  kept_notes(kept, k, put_note, &notes);
  if (changed) {
    put_review(run, "was:", old_english);
    put_review(run, "now:", w.english.data());
    ++run.changed;
  }
  const LineId head = read_line_head(k.text.data());
  if (head.letter == line.head.letter && head.id == id) {
    put_line(run, k.text.data());  // byte for byte
    return;
  }
  decode(w.translated, head.string);
  const char* built = rehead(run, line, w.translated.data());
  if (built == nullptr) {
    diag_finding(DiagWhere{run.translation, k.number}, DiagSeverity::kWarning,
                 "%cM%u: the translation does not fit one line of %u characters under the head of %s line "
                 "%lu; that line keeps the English string",
                 line.head.letter, id, kLineChars, run.new_reference, line.number);
  }
  put_line(run, built != nullptr ? built : line.text.data());
}

// The translation's IDs that NEW_REFERENCE no longer has, one note each.
void list_removed(UpdateRun& run) {
  UpdateWork& w = run.work;
  const auto gone = [&w](uint16_t table, uint16_t id) {
    return w.translation.kept[table][id].has && w.decisions.ordinal[table][id] == 0;
  };
  for (uint16_t table = 0; table < 2; ++table) {
    for (uint16_t id = 0; id < kMaxStringIds; ++id) {
      if (!gone(table, id)) continue;
      const KeptLine& k = w.translation.kept[table][id];
      // An N line whose two tables are both gone is named once, as N.
      const bool one_line =
          w.translation.kept[1 - table][id].has && w.translation.kept[1 - table][id].number == k.number;
      if (one_line && table == 1 && gone(0, id)) continue;
      const char letter = one_line && gone(1 - table, id) ? kBothTablesLetter
                                                          : kTableKinds[static_cast<size_t>(table)].letter;
      ++run.removed;
      diag_finding(DiagWhere{run.translation, k.number}, DiagSeverity::kNote,
                   "%cM%u is removed: the new reference has no such ID", letter, id);
    }
  }
  diag_flush();
}

// kToolOk, or the status of NEW_REFERENCE that cannot be opened or read (said).
int write_result(UpdateRun& run) {
  UpdateWork& w = run.work;
  RefReader reader;
  if (!po_ref_open(reader, run.new_reference, w.decisions)) {
    if (reader.out_of_range == 0 && !reader.failed) diag_cannot_open(run.new_reference);
    return reader.failed ? kToolCannotRead : reader.out_of_range != 0 ? kToolFailed : kToolCannotRead;
  }
  while (po_ref_next(reader, w.line)) {
    if (w.line.continued && w.line.text[0] == '\0') continue;  // the end of a line of exactly 255 characters
    if (w.line.table_line && w.line.decides != 0) {
      update_line(run);
    } else {
      put_line(run, w.line.text.data());
    }
  }
  flush_out(run);
  const bool failed = reader.failed;
  po_ref_close(reader);
  if (failed) diag_cannot_read(run.new_reference);
  return failed ? kToolCannotRead : kToolOk;
}

int usage(const char* problem, const char* word) {
  diag_usage("%s%s", problem, word);
  return kToolUsage;
}

// 0 when the words were understood, else the usage status (said).
int take_words(int count, char** words, UpdateRun& run, bool& in_place) {
  std::array<const char*, 3> operands{};
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    if (text_equal(word, "-o")) {
      if (i + 1 == count) return usage("a value must follow ", word);
      if (run.output != nullptr) return usage("given twice: ", word);
      run.output = words[++i];
    } else if (text_equal(word, "-U")) {
      in_place = true;
    } else if (word[0] == '-' && word[1] != '\0') {
      return usage("unknown option ", word);
    } else if (n == 3) {
      return usage("one file too many: ", word);
    } else {
      operands[static_cast<size_t>(n++)] = word;
    }
  }
  if (n < 3) return usage("needs TRANSLATION, OLD_REFERENCE and NEW_REFERENCE", "");
  if (in_place && run.output != nullptr) return usage("-o and -U exclude each other", "");
  run.translation = operands[0];
  run.old_reference = operands[1];
  run.new_reference = operands[2];
  return 0;
}

int update_run(UpdateRun& run, bool in_place) {
  const char* output = in_place ? run.translation : run.output;
  const std::array<const char*, 3> all{run.translation, run.old_reference, run.new_reference};
  const std::span<const char* const> inputs = in_place ? std::span<const char* const>(all).subspan(1) : all;
  if (const int status = output_prepare(run.out, output, inputs); status != kToolOk) return status;
  if (const int status = read_translation(run); status != kToolOk) return status;
  if (!decoded_read(run.old_reference, decoded_slot(0))) {
    diag_cannot_open(run.old_reference);
    return kToolCannotRead;
  }
  if (decoded_slot(0).read_failed) {
    diag_cannot_read(run.old_reference);
    return kToolCannotRead;
  }
  if (!output_open(run.out)) return kToolCannotWrite;
  if (const int status = write_result(run); status != kToolOk) {
    output_discard(run.out);
    return status;
  }
  list_removed(run);
  if (!output_commit(run.out)) return kToolCannotWrite;
  if (output == nullptr) return kToolOk;
  con_text(output);  // whole, however long
  con_print(": %lu string lines, %lu new, %lu changed (marked for review), %lu removed\r\n", run.lines,
            run.added, run.changed, run.removed);
  return kToolOk;
}

}  // namespace

int update_main(int count, char** words) {
  UpdateRun run{.work = s_update};
  bool in_place = false;
  if (const int status = take_words(count, words, run, in_place); status != 0) return status;
  set_delimiters(kSourceDelimiters);
  return update_run(run, in_place);
}
