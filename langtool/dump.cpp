// How this works: each table file is read whole and checked first, so what
// follows may trust its entries. The IDs are sorted by the position their
// entry leads to, which gives back the order of the source lines; the IDs that
// lead to the block's first string are one group, of which only the chosen
// owner gets a line, written first so that its string is first again. Each
// string is quoted with escapes; if that line would pass 255 characters, the
// shorter forms of kStringForms are tried in turn, and for ID 0 the prefix "S "
// as well. Every message is a comment line, cut to the line limit.
#include "dump.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "diag.h"
#include "format.h"
#include "source.h"
#include "status.h"
#include "table_image.h"
#include "text.h"

namespace {

constexpr size_t kNameBytes = 4096;       // a path as long as the system takes, with its terminator
constexpr uint16_t kCommentNameMax = 60;  // a file name in a comment leaves room for the message

// Both table files, read whole before anything is written: static storage.
struct DumpFiles {
  std::array<TableImage, kTables> images{};
  std::array<std::array<char, kNameBytes>, kTables> names{};
};
DumpFiles s_dump;

// NAME cut to its base, and the table's extension.
void table_file_name(std::span<char> dst, const char* name, size_t base, const char* extension) {
  TextWriter out{dst};
  for (size_t i = 0; i < base; ++i) text_put(out, name[i]);
  for (; *extension != '\0'; ++extension) text_put(out, *extension);
  (void)text_finish(out);
}

}  // namespace

int32_t dump_first_owner(std::span<const uint16_t> entries) {
  const auto start = static_cast<uint16_t>(entries.size() * 2 + 2);  // 2H + 4
  int32_t lowest = kDumpNoOwner;
  int32_t next_id = kDumpNoOwner;  // the ID whose string comes second in the block
  uint16_t next_value = 0xFFFF;
  for (uint32_t id = 0; id < entries.size(); ++id) {
    const uint16_t v = entries[id];
    if (v == start && lowest == kDumpNoOwner) lowest = static_cast<int32_t>(id);
    if (v > start && v < next_value) {
      next_value = v;
      next_id = static_cast<int32_t>(id);
    }
  }
  if (lowest == kDumpNoOwner) return kDumpNoOwner;
  // The highest ID always owns a string, so if it leads there it is the owner.
  if (entries.back() == start) return static_cast<int32_t>(entries.size() - 1);
  // Sources are mostly written in ID order: the owner is then the last of the
  // group that stands before the ID of the second string.
  int32_t owner = lowest;
  for (int32_t id = lowest; id < next_id; ++id) {
    if (entries[static_cast<uint32_t>(id)] == start) owner = id;
  }
  return owner;
}

namespace {

// Scratch of one table's dump.
struct DumpWork {
  std::array<uint16_t, kMaxStringIds> entries{};  // entry values of IDs 0..H
  std::array<uint16_t, kMaxStringIds> order{};    // IDs in the order of the positions they lead to
  std::array<char, kDumpLineBytes> line{};
};

struct TableRun {
  DumpWork& work;
  char letter = 'S';
  const char* file_name = "";
  std::span<const uint8_t> file;
  TableCheck check;
  uint16_t start = 0;  // the value of an entry that leads to the block start
  int status = kToolOk;
};

void copy_comment_name(std::span<char> dst, const char* name) {
  TextWriter out{dst};
  uint16_t i = 0;
  for (; name[i] != '\0' && i < kCommentNameMax; ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    text_put(out, is_control(c) || c == 0x8D ? '?' : name[i]);  // a comment must stay one line
  }
  (void)text_finish(out);
  if (name[i] != '\0') (void)text_append(dst, "...");
}

// Cut so that the line reader never splits it: a remainder would be read as
// a line of its own and could look like a string line.
void comment(const char* format, std::span<const FormatArg> args) {
  std::array<char, kLineChars - 1> text{};  // "; " plus 253 characters
  (void)format_text(text, format, args);
  con_print("; %s\r\n", text.data());
}

template <class... A>
void say(const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  comment(format, list);
}

// The line with one prefix and form, if it fits within the line limit.
bool try_line(DumpWork& work, const char* prefix, const char* text, const StringForm& form) {
  std::span<char> line(work.line);
  const uint16_t head = buf_print(line, "%s", prefix);
  auto body = line.subspan(head, kLineChars - head + 1u);  // room for the terminator
  if (encode_string(body, text, form) == kEncodeNoFit) return false;
  // With the short prefix "S " of ID 0 the third character of the line would
  // be read as the ID's first digit.
  if (prefix[1] == ' ' && is_digit(body[0])) return false;
  con_print("%s\r\n", work.line.data());
  return true;
}

// Writes the line of one ID in the first form that fits; ID 0 may also go
// without its number ("S " leaves no digit where the ID is read). A string
// too long for every form is left out.
void write_id(TableRun& run, uint16_t id) {
  const char* text = table_string(run.file, table_entry(run.file, id));
  std::array<char, 8> prefix{};
  (void)buf_print(prefix, "%cM%u ", run.letter, id);
  for (const StringForm& form : kStringForms) {
    if (try_line(run.work, prefix.data(), text, form)) return;
  }
  if (id == 0) {
    const std::array<char, 3> bare_prefix{run.letter, ' ', '\0'};
    for (const StringForm& form : kStringForms) {
      if (try_line(run.work, bare_prefix.data(), text, form)) return;
    }
  }
  const auto length = static_cast<uint32_t>(std::strlen(text));
  say("%cM%u is left out: its string (%lu bytes) cannot be written within one line", run.letter, id, length);
  std::array<char, 96> what{};
  (void)buf_print(what, "%cM%u is left out: its string (%lu bytes) cannot be written within one line",
                  run.letter, id, length);
  diag_file_error(run.file_name, what.data());
  run.status = kToolFailed;
}

// Strings of the block that no entry leads to (an ID given twice leaves its
// first string behind); they are not needed to give every ID its string.
uint16_t count_unreached(const TableRun& run, uint16_t ids) {
  uint16_t unreached = 0;
  uint16_t k = 0;
  uint32_t begin = run.check.block_start;
  const uint32_t end = run.check.block_start + run.check.block_bytes;
  for (uint32_t at = begin; at < end; ++at) {
    if (run.file[at] != 0) continue;
    const auto value = static_cast<uint16_t>(begin - kTableHeaderBytes);
    while (k < ids && table_entry(run.file, run.work.order[k]) < value) ++k;
    if (k == ids || table_entry(run.file, run.work.order[k]) != value) ++unreached;
    begin = at + 1;
  }
  return unreached;
}

void sort_ids(TableRun& run, uint16_t ids) {
  for (uint16_t id = 0; id < ids; ++id) run.work.order[id] = id;
  const auto file = run.file;
  std::sort(run.work.order.begin(), run.work.order.begin() + ids, [file](uint16_t a, uint16_t b) {
    const uint16_t va = table_entry(file, a), vb = table_entry(file, b);
    return va != vb ? va < vb : a < b;
  });
}

// Says which ID got the first string where the file could not tell.
void explain_owner(const TableRun& run, int32_t owner, uint16_t group) {
  if (group == 1 && owner == run.check.highest) return;  // no choice was made
  if (group == 1) {
    say("%cM%ld leads to the table's first string; it is written as the string's owner", run.letter, owner);
    return;
  }
  say("%u IDs lead to the table's first string; %cM%ld is written as its owner, the others get no line and "
      "lead to "
      "it again",
      group, run.letter, owner);
}

void write_lines(TableRun& run) {
  const auto ids = static_cast<uint16_t>(run.check.highest + 1);
  std::span<uint16_t> entries(run.work.entries.data(), ids);
  for (uint16_t id = 0; id < ids; ++id) entries[id] = table_entry(run.file, id);
  const int32_t owner = dump_first_owner(entries);
  sort_ids(run, ids);
  uint16_t group = 0;
  while (group < ids && table_entry(run.file, run.work.order[group]) == run.start) ++group;
  if (owner != kDumpNoOwner) explain_owner(run, owner, group);
  const uint16_t unreached = count_unreached(run, ids);
  if (unreached == 1) say("1 string of the block is reached by no ID and left out");
  if (unreached > 1) say("%u strings of the block are reached by no ID and left out", unreached);
  if (owner != kDumpNoOwner) write_id(run, static_cast<uint16_t>(owner));
  for (uint16_t k = group; k < ids; ++k) write_id(run, run.work.order[k]);
}

void dump_run(TableRun& run) {
  std::array<char, kCommentNameMax + 4> shown{};
  copy_comment_name(shown, run.file_name);
  con_print("\r\n");
  run.check = table_check(run.file);
  if (!run.check.ok) {
    say("%s: fault at offset %lu: %s; no %c lines", shown.data(), run.check.offset, run.check.message.data(),
        run.letter);
    std::array<char, 320> what{};
    (void)buf_print(what, "fault at offset %lu: %s; the dump has no %c lines", run.check.offset,
                    run.check.message.data(), run.letter);
    diag_file_error(run.file_name, what.data());
    run.status = kToolFailed;
    return;
  }
  say("%cM table from %s: highest ID %u, %u string%s, %u bytes", run.letter, shown.data(), run.check.highest,
      run.check.strings, run.check.strings == 1 ? "" : "s", run.check.block_bytes);
  run.start = static_cast<uint16_t>(run.check.block_start - kTableHeaderBytes);
  if (run.check.block_bytes == 0) {
    if (run.check.highest == 0) return;  // a table without strings: no lines make it again
    say("%s has IDs up to %u but no strings; they cannot be written", shown.data(), run.check.highest);
    std::array<char, 96> what{};
    (void)buf_print(what, "has IDs up to %u but no strings; they cannot be written", run.check.highest);
    diag_file_error(run.file_name, what.data());
    run.status = kToolFailed;
    return;
  }
  write_lines(run);
}

}  // namespace

int dump_table(char letter, const char* file_name, std::span<const uint8_t> file) {
  DumpWork work;
  TableRun run{.work = work, .letter = letter, .file_name = file_name, .file = file, .check = {}};
  dump_run(run);
  return run.status;
}

int dump_main(const char* name) {
  const size_t base = language_base_length(name);
  if (base + sizeof kTableKinds[0].extension > kNameBytes) {
    diag_file_error(name, "the name is too long to name a file; no file is opened");
    return kToolCannotRead;
  }
  // Both files are read before a line is written, so that a dump of nothing
  // writes nothing.
  std::array<TableLoad, kTables> loads{};
  for (uint16_t t = 0; t < kTables; ++t) {
    table_file_name(s_dump.names[t], name, base, kTableKinds[t].extension);
    loads[t] = table_image_load(s_dump.images[t], s_dump.names[t].data());
    if (loads[t] == TableLoad::kReadFailed) {
      diag_cannot_read(s_dump.names[t].data());
      return kToolCannotRead;
    }
  }
  if (loads[0] == TableLoad::kCannotOpen && loads[1] == TableLoad::kCannotOpen) {
    diag_error("neither %s nor %s can be opened (missing, unreadable or a directory)", s_dump.names[0].data(),
               s_dump.names[1].data());
    return kToolCannotRead;
  }
  int status = kToolOk;
  con_print("; Language source written by langtool dump\r\n");
  for (uint16_t t = 0; t < kTables; ++t) {
    const char letter = kTableKinds[t].letter;
    const char* file_name = s_dump.names[t].data();
    if (loads[t] == TableLoad::kCannotOpen) {
      std::array<char, kCommentNameMax + 4> shown{};
      copy_comment_name(shown, file_name);
      say("%s cannot be opened: no %c lines", shown.data(), letter);
      std::array<char, 64> what{};
      (void)buf_print(what, "cannot be opened: the dump has no %c lines", letter);
      diag_file_error(file_name, what.data(), DiagSeverity::kWarning);
      continue;
    }
    status = std::max(status, dump_table(letter, file_name, table_image_bytes(s_dump.images[t])));
  }
  return status;
}
