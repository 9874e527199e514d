// The table compilation pass.
//
// How this works: each line's string is taken and decoded into a scratch
// buffer of a line's size first and copied to the string area only when it
// fits, so a nearly full area is never written past its end. Which IDs got a
// string is kept in a set of its own, because an entry of 0 is also the
// position of the first string stored.
#include "pass.h"

#include <array>
#include <cstring>

#include "file_table.h"
#include "format.h"
#include "table_format.h"
#include "text.h"

namespace {

constexpr uint16_t kUnusedPerLine = 8;

// The pass's own fixed storage, for one call; nothing is taken from memory.
struct Pass {
  const PassJob& job;
  uint16_t highest = 0;  // H: highest ID entered
  bool failed = false;
  PassResult result{};
  std::array<bool, kMaxStringIds> has_string{};
  std::array<char, kLineBytes> line{};
  std::array<char, kLineBytes> text{};  // one string, taken and decoded before it is stored
};

void give_up(Pass& pass, const char* reason) {
  log_print("%s", reason);
  log_print("I give up!\r\n");
  pass.failed = true;
}

// Enters one string line of the running pass; false when the pass must stop.
bool take_line(Pass& pass, const LineId& head) {
  copy_string_token(pass.text, head.string);
  decode_escapes(pass.text, pass.text.data());
  const uint16_t n = text_length(pass.text.data());
  if (!head.in_range) {
    give_up(pass, "OOPS -- A numerator is out of range!\r\n");
    return false;
  }
  const WorkArea& area = pass.job.area;
  uint16_t& size = pass.result.size;
  work_entries(area)[head.id] = size;
  pass.has_string[head.id] = true;
  if (head.id > pass.highest) pass.highest = head.id;
  ++pass.result.elements;
  if (static_cast<uint32_t>(size) + n + 1 > area.capacity) {
    give_up(pass, "OOPS -- Total size of text strings is too large!\r\n");
    return false;
  }
  std::memcpy(work_strings(area) + size, pass.text.data(), n + 1u);
  size = static_cast<uint16_t>(size + n + 1);
  return true;
}

// A failed read ends the lines as the end of the source does; the line it
// cut and every line behind it are missing, so the pass gives up.
void collect_strings(Pass& pass) {
  const int16_t source = pass.job.source_slot;
  while (next_source_line(source, pass.line) != 0 && !file_failed(source)) {
    const LineId head = read_line_head(pass.line.data());
    if (head.letter != pass.job.letter && head.letter != 'N') continue;  // another table's line
    if (!take_line(pass, head)) return;
  }
  if (file_failed(source)) give_up(pass, "OOPS -- Read error!\r\n");
}

void report_unused(const Pass& pass) {
  uint16_t on_line = 0;
  bool any = false;
  for (uint16_t id = 1; id <= pass.highest; ++id) {
    if (pass.has_string[id]) continue;
    if (!any) log_print("Unused stringIDs:\r\n");
    any = true;
    log_print("%cM%-3d  ", pass.job.letter, id);
    if (++on_line == kUnusedPerLine) {
      log_print("\r\n");
      on_line = 0;
    }
  }
  if (on_line > 0) log_print("\r\n");
}

void report_size(const Pass& pass) {
  log_print("%cM Table String Size:   %8,lu\r\n", pass.job.letter, static_cast<uint32_t>(pass.result.size));
  log_print("Highest Element:           %cM%03d\r\n", pass.job.letter, pass.highest);
}

PassResult ended(Pass& pass, PassEnd end) {
  pass.result.end = end;
  return pass.result;
}

}  // namespace

PassResult compile_table(const PassJob& job) {
  TableFile file;
  Pass pass{job};
  if (!table_file_create(file, job.base_name,
                         kTableKinds[job.letter == kTableKinds[0].letter ? 0 : 1].extension, job.identity))
    return ended(pass, PassEnd::kNotCreated);
  (void)file_seek(job.source_slot, 0, 0);  // every pass reads the whole source
  std::memset(job.area.base, 0, kOffsetAreaBytes);
  collect_strings(pass);
  report_unused(pass);
  if (!table_file_write(file, job.area, pass.highest, pass.result.size)) pass.failed = true;
  if (pass.failed) return ended(pass, PassEnd::kGaveUp);  // the file keeps what it got, without a trailer
  report_size(pass);
  const bool sealed = table_file_finish(file, std::span<uint8_t>(work_strings(job.area), job.area.capacity));
  return ended(pass, sealed ? PassEnd::kSealed : PassEnd::kGaveUp);
}
