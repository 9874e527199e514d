// How this works: po_ref_open reads the source once and keeps, per table and
// ID, the ordinal of the last string line that gives it a string; po_ref_next
// then reads it again from the start and compares each line's ordinal with
// those, so each line knows whether it still decides anything.
#include "po_reference.h"

#include <cstdint>

#include "diag.h"
#include "file_table.h"
#include "po_lib.h"
#include "token.h"

namespace {

uint8_t tables_of(char letter) {
  if (letter == kTableKinds[0].letter) return kRefTableS;
  if (letter == kTableKinds[1].letter) return kRefTableC;
  return letter == kBothTablesLetter ? kRefTableS | kRefTableC : 0;
}

// Reads one piece and classifies it; the decisions are not looked at.
bool read_piece(RefReader& reader, RefLine& line) {
  const bool got = read_numbered_line(reader.lines, line.text) != 0;
  reader.failed = reader.failed || file_failed(reader.lines.slot);
  if (!got || reader.failed) return false;
  line.number = reader.lines.number;
  line.continued = reader.lines.continued;
  line.filled = reader.lines.filled;
  line.end = file_seek(reader.lines.slot, 0, 1);  // where the reader stands: no transfer
  line.kind = source_line_kind(line.text.data());
  line.table_line = false;
  line.decides = 0;
  line.ordinal = 0;
  if (line.kind != SourceLineKind::kString) return true;
  line.head = read_line_head(line.text.data());
  line.table_line = tables_of(line.head.letter) != 0;
  if (line.table_line) line.ordinal = ++reader.ordinal;
  return true;
}

void rewind(RefReader& reader) {
  (void)file_seek(reader.lines.slot, 0, 0);
  reader.lines = NumberedLines{.slot = reader.lines.slot};
  reader.ordinal = 0;
}

}  // namespace

bool po_ref_open(RefReader& reader, const char* name, RefDecisions& decisions) {
  reader = RefReader{};
  reader.name = name;
  reader.decisions = &decisions;
  decisions = RefDecisions{};
  reader.lines.slot = file_open(name, 0);
  if (reader.lines.slot == kNoSlot) return false;
  RefLine line;
  while (read_piece(reader, line)) {
    if (!line.table_line) continue;
    if (!line.head.in_range) {
      std::array<char, 32> token{};
      po_ref_token(line, token);
      std::array<char, 4 * 32> shown{};
      po_sayf(name, line.number, "error", "%s: an ID of 1000 or more, at which langcomp stops",
              diag_quote(shown, token.data(), token.size(), token.size(), DiagForm::kAsItStands));
      ++reader.out_of_range;
      continue;
    }
    const uint8_t tables = tables_of(line.head.letter);
    for (const uint8_t bit : {kRefTableS, kRefTableC}) {
      if ((tables & bit) == 0) continue;
      decisions.ordinal[po_ref_table(bit)][line.head.id] = line.ordinal;
      decisions.line[po_ref_table(bit)][line.head.id] = line.number;
    }
  }
  rewind(reader);
  reader.failed = reader.failed || file_failed(reader.lines.slot);
  if (reader.failed) po_read_failed(name);
  if (reader.out_of_range != 0 || reader.failed) {
    po_ref_close(reader);
    return false;
  }
  return true;
}

bool po_ref_next(RefReader& reader, RefLine& line) {
  if (!read_piece(reader, line)) return false;
  if (!line.table_line) return true;
  const uint8_t tables = tables_of(line.head.letter);
  for (const uint8_t bit : {kRefTableS, kRefTableC}) {
    if ((tables & bit) != 0 && reader.decisions->ordinal[po_ref_table(bit)][line.head.id] == line.ordinal)
      line.decides = static_cast<uint8_t>(line.decides | bit);
  }
  return true;
}

void po_ref_close(RefReader& reader) {
  if (reader.lines.slot != kNoSlot) (void)file_close(reader.lines.slot);  // read only: nothing can be lost
  reader.lines.slot = kNoSlot;
}

void po_ref_token(const RefLine& line, std::span<char> dst) {
  (void)copy_token(dst, skip_delimiters(line.text.data()));
}
