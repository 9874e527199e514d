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

#include "explain.h"
#include "file_table.h"
#include "format.h"
#include "os.h"
#include "table_format.h"
#include "text.h"
#include "token.h"

namespace {

constexpr uint16_t kUnusedPerLine = 8;

// The pass's own fixed storage, for one call; nothing is taken from memory.
struct Pass {
  const PassJob& job;
  uint16_t highest = 0;  // H: highest ID entered
  bool failed = false;
  PassResult result{};
  std::array<bool, kMaxStringIds> has_string{};
  NumberedLines lines{};  // where the line under way stands in the source
  std::array<char, kLineBytes> line{};
  std::array<char, kLineBytes> text{};  // one string, taken and decoded before it is stored
};

void give_up(Pass& pass, const char* reason) {
  log_print("%s", reason);
  log_print("I give up!\r\n");
  pass.failed = true;
}

// Enters one string line of the running pass; false when the pass must stop.
// The line's first token as it stands, cut and with bytes other than
// printable ASCII shown as '?', to name the line on standard error.
std::array<char, 24> token_shown(const char* line) {
  std::array<char, 24> shown{};
  (void)copy_token(shown, skip_delimiters(line));
  for (char& c : shown) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte != 0 && (byte < 0x20 || byte > 0x7E)) c = '?';
  }
  return shown;
}

bool take_line(Pass& pass, const LineId& head) {
  const uint16_t n = take_string_token(pass.text, head.string);
  const PassJob& job = pass.job;
  if (!head.in_range) {
    give_up(pass, "OOPS -- A numerator is out of range!\r\n");
    explain(
        "%s:%lu: %s: the string ID is out of range (0 to %d); \"langtool check %s\" lists every such line",
        job.source_name, pass.lines.number, token_shown(pass.line.data()).data(), kMaxStringIds - 1,
        job.source_name);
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
    explain(
        "%s:%lu: %cM%d: its %,lu bytes do not fit: %,lu of the string area's %,lu are taken; "
        "\"langtool check %s\" shows what the strings take",
        job.source_name, pass.lines.number, job.letter, head.id, uint32_t{n} + 1u, uint32_t{size},
        uint32_t{area.capacity}, job.source_name);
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
  pass.lines = NumberedLines{.slot = source};
  while (read_numbered_line(pass.lines, pass.line) != 0 && !file_failed(source)) {
    if (!is_source_line(pass.line.data())) continue;  // blank or a comment
    const LineId head = read_line_head(pass.line.data());
    if (head.letter != pass.job.letter && head.letter != 'N') continue;  // another table's line
    if (!take_line(pass, head)) return;
  }
  if (!file_failed(source)) return;
  give_up(pass, "OOPS -- Read error!\r\n");
  explain("cannot read \"%s\": %s (the last line read was line %lu)", pass.job.source_name, os_error_text(),
          pass.lines.number);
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
  TableFile& file = *job.file;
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
