// How this works: each source is read once, as the compiler reads it, into
// a decoded source (source_decoded). Then both tables are walked ID by ID
// three times, once per list.
#include "compare.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "diag.h"
#include "file_table.h"
#include "format.h"
#include "source.h"
#include "source_reader.h"
#include "status.h"
#include "text.h"
#include "token.h"

namespace {

// Both sources, decoded.
struct CompareWork {
  DecodedSource& ref;
  DecodedSource& other;
};

constexpr uint16_t kIdsPerLine = 10;
constexpr uint16_t kIdColumn = 7;

bool lacks(const DecodedSource& has, const DecodedSource& lacking, uint16_t table, uint16_t id) {
  return has.has[table][id] && !lacking.has[table][id];
}

bool same_string(const CompareWork& work, uint16_t table, uint16_t id) {
  return work.ref.has[table][id] && work.other.has[table][id] &&
         std::strcmp(decoded_text(work.ref, table, id), decoded_text(work.other, table, id)) == 0;
}

// A list's title: its words around the two file names, which go out whole
// (con_print would cut a long name and the count behind it).
struct Title {
  const char* before;
  const char* a;
  const char* between;
  const char* b;
};

// One list: its title with the count, then the IDs, ten to a line.
template <class Test>
uint16_t print_list(uint16_t table, const Title& title, Test test) {
  uint16_t count = 0;
  for (uint16_t id = 0; id < kMaxStringIds; ++id) count = static_cast<uint16_t>(count + (test(id) ? 1 : 0));
  for (const char* piece : {title.before, title.a, title.between, title.b}) con_text(piece);
  con_print(": %u\r\n", count);
  uint16_t on_line = 0;
  uint16_t last_width = 0;
  for (uint16_t id = 0; id < kMaxStringIds; ++id) {
    if (!test(id)) continue;
    // Columns of 7 as in the compiler's unused-ID report, without trailing blanks.
    for (uint16_t pad = on_line == 0 ? 4 : kIdColumn - last_width; pad > 0; --pad) con_putc(' ');
    last_width = static_cast<uint16_t>(2 + (id >= 100 ? 3 : id >= 10 ? 2 : 1));
    con_print("%cM%u", kTableKinds[table].letter, id);
    if (++on_line == kIdsPerLine) {
      con_print("\r\n");
      on_line = 0;
    }
  }
  if (on_line > 0) con_print("\r\n");
  return count;
}

// The three lists of one table; returns how many IDs of REF OTHER lacks.
uint16_t compare_table(const CompareWork& work, uint16_t table, const char* ref, const char* other) {
  const DecodedSource& r = work.ref;
  const DecodedSource& o = work.other;
  con_print("%cM table:\r\n", kTableKinds[table].letter);
  const uint16_t lacking = print_list(table, {"  in ", ref, ", lacking in ", other},
                                      [&](uint16_t id) { return lacks(r, o, table, id); });
  (void)print_list(table, {"  in ", other, ", not in ", ref},
                   [&](uint16_t id) { return lacks(o, r, table, id); });
  (void)print_list(table, {"  the same string in ", ref, " and ", other},
                   [&](uint16_t id) { return same_string(work, table, id); });
  return lacking;
}

int cannot_open(const char* name) {
  diag_cannot_open(name);
  return kToolCannotRead;
}

// A list over part of a source would mislead.
int cannot_read(const char* name) {
  diag_cannot_read(name);
  return kToolCannotRead;
}

void note_out_of_range(const char* name, const DecodedSource& source) {
  if (source.out_of_range == 0) return;
  std::array<char, 96> text{};
  (void)buf_print(text, "%u string line%s with an ID of 1000 or more, not counted", source.out_of_range,
                  source.out_of_range == 1 ? "" : "s");
  diag_file_error(name, text.data(), DiagSeverity::kWarning);
}

}  // namespace

int compare_main(const char* ref, const char* other) {
  CompareWork work{.ref = decoded_slot(0), .other = decoded_slot(1)};
  set_delimiters(kSourceDelimiters);
  for (const auto& [name, into] : {std::pair{ref, &work.ref}, std::pair{other, &work.other}}) {
    if (!decoded_read(name, *into)) return cannot_open(name);
    if (into->read_failed) return cannot_read(name);
  }
  note_out_of_range(ref, work.ref);
  note_out_of_range(other, work.other);
  uint32_t lacking = 0;
  for (uint16_t table = 0; table < kTables; ++table) lacking += compare_table(work, table, ref, other);
  con_text(other);
  if (lacking == 0) {
    con_print(" lacks no string ID of ");
  } else {
    con_print(" lacks %lu string ID%s of ", lacking, lacking == 1 ? "" : "s");
  }
  con_text(ref);
  con_print("\r\n");
  return lacking == 0 ? kToolOk : kToolFailed;
}
