// The table compilation pass.
//
// How this works: each line's string is taken and decoded into a scratch
// buffer of a line's size first and copied to the string area only when it
// fits, so a nearly full area is never written past its end. Which IDs got a
// string is kept in a set of its own, because an entry of 0 is also the
// position of the first string stored.
#include "pass.h"

#include <cstring>

#include "driver.h"
#include "file_table.h"
#include "format.h"
#include "text.h"
#include "token.h"

Pass g_pass;

void pass_reset() { g_pass = Pass{}; }

namespace {

constexpr uint16_t kUnusedPerLine = 8;

// More than three digits after leading zeros is 1000 or more. The ID itself
// comes from parse_decimal, which wraps at 65536 and so cannot tell.
bool id_in_range(const char* digits) {
  while (*digits == '0') ++digits;
  uint16_t count = 0;
  while (is_digit(*digits++)) ++count;
  return count < 4;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The byte an escape stands for; `at` is just behind the backslash and is
// moved past the escape.
int escape_value(const char*& at) {
  if (is_octal(*at)) {
    const auto value = static_cast<int>(parse_number(at, 8) & 0xFF);  // every digit of the run counts
    while (is_octal(*at)) ++at;
    return value;
  }
  const auto c = static_cast<uint8_t>(*at++);
  switch (to_lower(c)) {
    case 'b':
      return 8;
    case 't':
      return 9;
    case 'n':
      return 10;
    case 'r':
      return 13;
    default:
      return c;  // any other character stands for itself, in its own case
  }
}

void give_up(const char* reason) {
  log_print("%s", reason);
  log_print("I give up!\r\n");
  g_pass.failed = true;
}

// Enters one string line of the running pass; false when the pass must stop.
bool take_line(const LineId& head) {
  copy_string_token(g_pass.text, head.string);
  decode_escapes(g_pass.text, g_pass.text.data());
  const uint16_t n = text_length(g_pass.text.data());
  if (!head.in_range) {
    give_up("OOPS -- A numerator is out of range!\r\n");
    return false;
  }
  work_entries(g_run.area)[head.id] = g_pass.size;
  g_pass.has_string[head.id] = true;
  if (head.id > g_pass.highest) g_pass.highest = head.id;
  ++g_run.total_elements;
  if (static_cast<uint32_t>(g_pass.size) + n + 1 > g_run.area.capacity) {
    give_up("OOPS -- Total size of text strings is too large!\r\n");
    return false;
  }
  std::memcpy(work_strings(g_run.area) + g_pass.size, g_pass.text.data(), n + 1u);
  g_pass.size = static_cast<uint16_t>(g_pass.size + n + 1);
  g_run.total_size += n + 1u;
  return true;
}

void collect_strings() {
  while (next_source_line(g_run.source_slot, g_pass.line) != 0) {
    const LineId head = read_line_head(g_pass.line.data());
    if (head.letter != g_pass.letter && head.letter != 'N') continue;  // another table's line
    if (!take_line(head)) return;
  }
}

void report_unused() {
  uint16_t on_line = 0;
  bool any = false;
  for (uint16_t id = 1; id <= g_pass.highest; ++id) {
    if (g_pass.has_string[id]) continue;
    if (!any) log_print("Unused stringIDs:\r\n");
    any = true;
    log_print("%cM%-3d  ", g_pass.letter, id);
    if (++on_line == kUnusedPerLine) {
      log_print("\r\n");
      on_line = 0;
    }
  }
  if (on_line > 0) log_print("\r\n");
}

void report_size() {
  log_print("%cM Table String Size:   %8,lu\r\n", g_pass.letter, static_cast<uint32_t>(g_pass.size));
  log_print("Highest Element:           %cM%03d\r\n", g_pass.letter, g_pass.highest);
}

}  // namespace

bool compile_table(char letter) {
  const int16_t slot =
      table_file_create(g_run.base_name.data(), letter == 'S' ? ".SLN" : ".CLN", g_run.identity);
  if (slot == kNoSlot) run_stop(StopChannel::kConsole, "File creation error!\r\n");
  pass_reset();
  g_pass.letter = letter;
  (void)file_seek(g_run.source_slot, 0, 0);  // every pass reads the whole source
  std::memset(g_run.area.base, 0, kOffsetAreaBytes);
  collect_strings();
  report_unused();
  if (!table_file_write(slot, g_run.area, g_pass.highest, g_pass.size)) g_pass.failed = true;
  if (g_pass.failed) return false;  // the file keeps what it got, without a trailer
  report_size();
  return table_file_finish(slot, std::span<uint8_t>(work_strings(g_run.area), g_run.area.capacity));
}

LineId read_line_head(const char* line) {
  const char* first = skip_delimiters(line);
  LineId head;
  head.letter = static_cast<char>(to_upper(first[0]));
  if (first[1] != '\0') {  // the digits stand at the third character counted from the token's start
    head.id = parse_decimal(first + 2);
    head.in_range = id_in_range(first + 2);
  }
  head.string = skip_token(first);
  return head;
}

int16_t next_source_line(int16_t slot, std::span<char> dst) {
  const auto size = static_cast<int16_t>(std::min<size_t>(dst.size(), 0x7FFF));
  while (file_read_line(slot, dst.data(), size) != 0) {
    const char* first = skip_delimiters(dst.data());
    if (*first != ';' && *first != '\0') return 1;
  }
  return 0;
}

void copy_string_token(std::span<char> dst, const char* at) {
  if (dst.empty()) return;
  const bool quoted = *at == '"';
  if (quoted) ++at;
  char last = '\0';
  size_t fill = 0;
  for (; *at != '\0'; last = *at++) {
    if (quoted ? (*at == '"' && last != '\\') : is_delimiter(*at)) break;
    if (fill + 1 < dst.size()) dst[fill++] = *at;
  }
  dst[fill] = '\0';
}

void decode_escapes(std::span<char> dst, const char* src) {
  if (dst.empty()) return;
  size_t fill = 0;
  while (*src != '\0') {
    int value = static_cast<uint8_t>(*src++);
    if (value == '\\') {
      if (*src == '\0') break;  // a backslash at the end stores nothing
      value = escape_value(src);
    }
    if (value != 0 && fill + 1 < dst.size())
      dst[fill++] = static_cast<char>(value);  // a zero byte would end the string
  }
  dst[fill] = '\0';
}
