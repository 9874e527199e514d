// How this works: the source is walked once with po_reference, which tells
// each string line whether it decides its ID; mark lines wait in `pending`
// until the next line, which takes them when it decides an ID and drops
// them otherwise.
#include "kept_lines.h"

#include <cstring>

#include "marks.h"
#include "po_lib.h"
#include "text.h"

namespace {

void keep_line(KeptLines& w, uint16_t table, const RefLine& line) {
  KeptLine& k = w.kept[table][line.head.id];
  k.has = true;
  k.number = line.number;
  (void)text_copy(k.text, line.text.data());
  const auto n = static_cast<uint32_t>(std::strlen(w.pending.data()));
  k.notes_at = w.notes_used;
  k.notes_length = 0;
  if (w.notes_used + n > w.notes.size()) return;
  std::memcpy(w.notes.data() + w.notes_used, w.pending.data(), n);
  w.notes_used += n;
  k.notes_length = n;
}

}  // namespace

KeptRead kept_read(KeptLines& w, const char* name) {
  for (auto& table : w.kept) {
    for (KeptLine& k : table) k.has = false;
  }
  w.notes_used = 0;
  w.pending[0] = '\0';
  w.bom = false;
  w.utf8 = Utf8Scan{};
  RefReader reader;
  if (!po_ref_open(reader, name, w.decisions))
    return reader.failed              ? KeptRead::kReadFailed
           : reader.out_of_range != 0 ? KeptRead::kOutOfRange
                                      : KeptRead::kCannotOpen;
  while (po_ref_next(reader, w.line)) {
    encoding_scan(w.utf8, w.line.text.data(), w.line.number);
    if (w.line.number == 1 && !w.line.continued) w.bom = encoding_has_bom(w.line.text.data());
    if (w.line.continued) continue;  // the rest of a cut line belongs to no ID here
    if (w.line.kind == SourceLineKind::kComment && mark_of(w.line.text.data()) != MarkKind::kNone) {
      kept_append_line(w.pending, w.line.text.data(), "\r\n");
      continue;
    }
    if (w.line.table_line && w.line.head.in_range) {
      for (const uint8_t bit : {kRefTableS, kRefTableC}) {
        if ((w.line.decides & bit) != 0) keep_line(w, po_ref_table(bit), w.line);
      }
    }
    w.pending[0] = '\0';
  }
  const bool failed = reader.failed;
  po_ref_close(reader);
  if (failed) po_read_failed(name);
  return failed ? KeptRead::kReadFailed : KeptRead::kOk;
}

void kept_append_line(std::span<char> lines, const char* line, const char* end) {
  const size_t need = std::strlen(line) + std::strlen(end);
  if (need >= lines.size()) return;
  size_t used = std::strlen(lines.data());
  while (used + need >= lines.size()) {  // the oldest line goes; every line ends in LF
    const char* first_end = std::strchr(lines.data(), '\n');
    const size_t drop = static_cast<size_t>(first_end - lines.data()) + 1;
    std::memmove(lines.data(), lines.data() + drop, used - drop + 1);
    used -= drop;
  }
  (void)text_append(lines, line);
  (void)text_append(lines, end);
}

void kept_notes(const KeptLines& lines, const KeptLine& line, KeptTake take, void* context) {
  std::array<char, kLineBytes> one{};
  const char* at = lines.notes.data() + line.notes_at;
  const char* end = at + line.notes_length;
  while (at < end) {
    const char* stop = std::strchr(at, '\r');
    (void)text_copy_max(one, at, static_cast<int>(stop - at));
    at = stop + 2;
    take(one.data(), context);
  }
}
