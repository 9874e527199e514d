// Fuzz target: a whole compile of a language source, both passes.
//
// Input: a mode byte, the work area size (u16, mapped onto 20000..65533),
// then when mode & 1 a platform write budget (3 bytes; writes come up short
// once it is spent, as on a full disk), when mode & 2 a repeat count (u8;
// the source is the text repeated, so the string area can fill up), when
// mode & 4 a platform read error point (3 bytes, counted behind the two bytes
// of vorn.sys; the file whose read reaches it fails from there on),
// and the text of the language source (the rest).
//
// The run is the compiler's own entry, langcomp_main, in a scratch directory
// that holds an accepted vorn.sys and FUZZ.LXT, with a memory pool that
// leaves exactly the chosen work area free; its console output is captured.
// None of the run's fatal stops can happen in that setting, so a run that
// ends the process is itself a finding. Afterwards the output files are read
// back by the shared table reader of tests/model (layout walked field by
// field, CRC-16/XMODEM computed there, 0 over a sealed file) and compared with
// a model of the two passes written here from the source syntax: the same
// lines, IDs, strings and escapes, the same give-up points; the expected
// files and log text come from the shared table and report builders.
//
// Every run starts over an older pair of tables. Without a write budget the
// run must match the model exactly: the status, the log, the console from
// the log head on; a run that compiles both tables leaves the model's sealed
// files byte for byte, and one that gives up leaves the older pair as it was.
// With a budget the run may also give up on the full disk, again leaving the
// older pair. No run leaves a file beside them (a scratch table, a lock).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "driver.h"
#include "file_table.h"
#include "fuzz_support.h"
#include "model.h"
#include "os.h"
#include "pass.h"
#include "pool.h"
#include "table_file.h"

namespace {

constexpr size_t kMaxSourceBytes = 1 << 17;  // a repeated text is cut here: twice the largest string area
constexpr uint16_t kLowestWorkArea = 20000;
constexpr uint16_t kHighestWorkArea = 65533;
constexpr const char* kName = "fuzz.lxt";  // lower case and an extension: the base name is FUZZ

// --- The model of the passes ------------------------------------------------

struct ModelTable {
  bool failed = false;  // the pass gave up on its own (ID out of range, strings too large)
  std::string reason;   // the OOPS line, when it did
  support::TableModel table;
};

bool source_delimiter(char c) { return c == ' ' || c == ',' || c == '\t'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The source as the pass reads it: lines of at most 255 bytes, a line feed
// ends one, CR, 0x8D and 0x1A vanish, a longer line goes on as the next.
std::vector<std::string> source_lines(const std::string& source) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    std::string line;
    bool anything = false;
    while (line.size() < kLineBytes - 1u && at < source.size()) {
      const auto c = static_cast<uint8_t>(source[at++]);
      if (c == 0x1A) continue;
      anything = true;
      if (c == 0x0D || c == 0x8D) continue;
      if (c == 0x0A) break;
      line += static_cast<char>(c);
    }
    if (!anything) return lines;
    lines.push_back(line);
  }
}

std::string string_text(const std::string& line, size_t at) {
  std::string raw;
  const bool quoted = at < line.size() && line[at] == '"';
  if (quoted) ++at;
  char last = '\0';
  for (; at < line.size(); last = line[at++]) {
    if (quoted ? line[at] == '"' && last != '\\' : source_delimiter(line[at])) break;
    raw += line[at];
  }
  return raw;
}

std::string decoded(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    unsigned value = static_cast<uint8_t>(raw[i++]);
    if (value == '\\') {
      if (i == raw.size()) break;
      if (raw[i] >= '0' && raw[i] <= '7') {
        value = 0;
        while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7')
          value = (value * 8 + unsigned(raw[i++] - '0')) % 256;
      } else {
        const char c = raw[i++];
        const char l = lower(c);
        value = l == 'b' ? 8 : l == 't' ? 9 : l == 'n' ? 10 : l == 'r' ? 13 : static_cast<uint8_t>(c);
      }
    }
    if (value != 0) out += static_cast<char>(value);
  }
  return out;
}

ModelTable model_table(const std::vector<std::string>& lines, char letter, uint16_t capacity) {
  ModelTable t;
  for (const std::string& read : lines) {
    const std::string line = read.substr(0, read.find('\0'));  // the pass sees a text: it ends at a zero byte
    size_t first = 0;
    while (first < line.size() && source_delimiter(line[first])) ++first;
    if (first == line.size() || line[first] == ';') continue;  // blank or comment
    const char table = upper(line[first]);
    uint32_t value = 0;  // saturated well above the range, so a wrap cannot hide a large ID
    if (first + 1 < line.size()) {
      for (size_t k = first + 2; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k)
        value = std::min<uint32_t>(value * 10 + unsigned(line[k] - '0'), 1000000);
    }
    if (table != letter && table != 'N') continue;
    size_t at = first;
    while (at < line.size() && !source_delimiter(line[at])) ++at;
    while (at < line.size() && source_delimiter(line[at])) ++at;
    const std::string text = decoded(string_text(line, at));
    if (value >= kMaxStringIds) {
      t.failed = true;
      t.reason = "OOPS -- A numerator is out of range!";
      return t;
    }
    const bool fits = t.table.block.size() + text.size() + 1 <= capacity;
    support::table_add(t.table, static_cast<int>(value), text,
                       fits);  // a string that does not fit has its ID entered
    if (!fits) {
      t.failed = true;
      t.reason = "OOPS -- Total size of text strings is too large!";
      return t;
    }
  }
  return t;
}

// --- The table files and the log, from the shared models ------------------------

// The bytes a table file must hold: header, entries with the end marker,
// strings, and (when sealed) the CRC high byte first.
std::string model_file(const ModelTable& t, const char* identity, bool sealed) {
  return support::table_file(t.table, identity, sealed);
}

// Walks a sealed file: header, entries up to the end marker, each entry
// leading to a terminated string of the block, the length, the CRC.
void check_sealed_layout(const std::string& f) {
  const support::TableReading reading = support::read_table(f);
  if (!reading.fault.empty()) std::fprintf(stderr, "table file fault: %s\n", reading.fault.c_str());
  fuzz_require(reading.fault.empty(), "a sealed file breaks the table layout");
}

// --- The run ------------------------------------------------------------------------

struct Setup {
  uint16_t work_area = kHighestWorkArea;
  bool budget = false;
  uint32_t budget_bytes = 0;
  bool read_error = false;
  uint32_t read_error_at = 0;  // bytes read by the whole run before reads fail
  std::string source;
};

Setup decode(const uint8_t* data, size_t size) {
  ByteReader in{data, size};
  Setup s;
  const uint8_t mode = in.u8();
  s.work_area = static_cast<uint16_t>(kLowestWorkArea + in.u16() % (kHighestWorkArea - kLowestWorkArea + 1u));
  s.budget = (mode & 1) != 0;
  if (s.budget) s.budget_bytes = in.u16() | static_cast<uint32_t>(in.u8()) << 16;
  size_t repeat = 1;
  if ((mode & 2) != 0) repeat = in.u8();
  s.read_error = (mode & 4) != 0;
  // vorn.sys is read first and whole: a run that cannot read it stops the
  // process, which the fuzzer would take for a crash.
  if (s.read_error) s.read_error_at = 2 + (in.u16() | static_cast<uint32_t>(in.u8()) << 16);
  const std::string text = in.rest();
  for (size_t i = 0; i < repeat && s.source.size() < kMaxSourceBytes && !text.empty(); ++i) s.source += text;
  if (s.source.size() > kMaxSourceBytes) s.source.resize(kMaxSourceBytes);
  return s;
}

alignas(kPoolAlign) std::array<uint8_t, kHighestWorkArea + file_table_pool_bytes(2)> g_memory;

void reset_all() { fuzz_reset_library(); }

struct Outcome {
  int status = -1;
  std::string console;
  std::string log;
  std::string sln;
  std::string cln;
  std::vector<std::string>
      others;  // names in the directory besides the source, the log, vorn.sys and the tables
};

// The older pair every run starts over: not tables this run could make.
const std::string kOlderSln = "an older S table";
const std::string kOlderCln = "an older C table";

Outcome run(const Setup& s) {
  const FuzzInScratchDir here;
  fuzz_remove_file("FUZZ.LOG");
  fuzz_write_file("FUZZ.SLN", kOlderSln);
  fuzz_write_file("FUZZ.CLN", kOlderCln);
  fuzz_write_file("FUZZ.LXT", s.source);
  reset_all();
  pool_init(std::span<uint8_t>(g_memory.data(), s.work_area + file_table_pool_bytes(2)));
  if (s.budget) g_os_seam.write_budget = static_cast<int32_t>(s.budget_bytes);
  if (s.read_error) g_os_seam.read_error_at = static_cast<int32_t>(s.read_error_at);
  const std::array<const char*, 3> argv{"langcomp", kName, nullptr};
  Outcome o;
  fuzz_capture_begin();
  o.status = langcomp_main(2, argv.data());
  o.console = fuzz_capture_end();
  g_os_seam.write_budget = -1;
  g_os_seam.read_error_at = -1;
  o.log = fuzz_read_file("FUZZ.LOG");
  o.sln = fuzz_read_file("FUZZ.SLN");
  o.cln = fuzz_read_file("FUZZ.CLN");
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != "FUZZ.LXT" && name != "FUZZ.LOG" && name != "FUZZ.SLN" && name != "FUZZ.CLN" &&
        name != "vorn.sys")
      o.others.push_back(name);
  }
  return o;
}

// Once per process: an accepted vorn.sys in the scratch directory, and a
// first compile of an empty source, which must give the model's empty table.
bool g_prepared = false;

void prepare_scratch_dir() {
  if (g_prepared) return;
  fuzz_write_file(fuzz_temp_file("vorn.sys"), std::string("\x0C\x15", 2));  // version 12, revision 21
  const Outcome o = run(Setup{});
  fuzz_require(
      o.status == kRunCompiled && o.sln == support::table_file(support::TableModel{}, langcomp_identity()),
      "the compile of an empty source does not give the model's empty table");
  g_prepared = true;
  reset_all();
}

void require_same(const std::string& got, const std::string& want, const char* what) {
  if (got == want) return;
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const size_t from = at > 40 ? at - 40 : 0;
  std::fprintf(stderr, "%s: %zu bytes, model %zu, first difference at %zu\n  got:   %s\n  model: %s\n", what,
               got.size(), want.size(), at, fuzz_escape(got.substr(std::min(from, got.size())), 120).c_str(),
               fuzz_escape(want.substr(std::min(from, want.size())), 120).c_str());
  fuzz_require(false, what);
}

// A run that compiled both tables leaves the model's sealed files, which
// the shared reader must take as whole.
void check_sealed_file(const std::string& file, const ModelTable& t, const char* what) {
  check_sealed_layout(file);
  require_same(file, model_file(t, langcomp_identity(), true), what);
}

std::string model_log(const ModelTable& sm, const ModelTable& cm, uint16_t capacity, bool console) {
  std::vector<support::PassReport> passes;
  for (const ModelTable* t : {&sm, &cm}) {
    passes.push_back({.letter = t == &sm ? 'S' : 'C',
                      .table = &t->table,
                      .end = t->failed ? support::PassEnd::kGaveUp : support::PassEnd::kSealed,
                      .reason = t->reason});
  }
  const support::Report report = support::report_compile("FUZZ", capacity, passes);
  return console ? report.console : report.log;
}

void check_run(const Setup& s, const Outcome& o) {
  const auto capacity = static_cast<uint16_t>(s.work_area - kOffsetAreaBytes);
  const std::vector<std::string> lines = source_lines(s.source);
  const ModelTable sm = model_table(lines, 'S', capacity);
  const ModelTable cm = model_table(lines, 'C', capacity);

  // A failed read of a sealed table's second read-back keeps the tables out
  // of place: status 1, the console as for a compile.
  const bool not_kept = s.read_error && o.status == kRunFatal;
  fuzz_require(o.status == kRunCompiled || o.status == kRunGaveUp || not_kept,
               "a compile ends with status 0 or 2, or 1 after a failed read");
  const bool disk_full = o.console.find("OOPS -- Disk full!\r\nI give up!\r\n") != std::string::npos;
  fuzz_require(s.budget || !disk_full, "a disk-full report without a full disk");
  const bool read_error = o.console.find("OOPS -- Read error!\r\nI give up!\r\n") != std::string::npos;
  fuzz_require(s.read_error || !read_error, "a read-error report without a failing read");
  // Both tables are replaced together, and only by a run that compiled both.
  const bool compiled = o.status == kRunCompiled;
  fuzz_require(!compiled || (!sm.failed && !cm.failed), "status 0 where the model gives up");
  fuzz_require(compiled || not_kept || disk_full || read_error || sm.failed || cm.failed,
               "status 2 with no reason");
  if (!s.budget && !read_error)
    fuzz_require((compiled || not_kept) == (!sm.failed && !cm.failed), "the status differs from the model");
  if (compiled) {
    check_sealed_file(o.sln, sm, "FUZZ.SLN differs from the model");
    check_sealed_file(o.cln, cm, "FUZZ.CLN differs from the model");
  } else {
    fuzz_require(o.sln == kOlderSln && o.cln == kOlderCln, "a run that gave up touched the older tables");
  }
  if (!o.others.empty()) std::fprintf(stderr, "left behind: %s\n", o.others.front().c_str());
  fuzz_require(o.others.empty(), "a run left a file its command line does not name");
  // With a full disk the log lost what it could not write; after a failed
  // read the pass stopped where the model goes on.
  if (s.budget || read_error) return;
  // A run whose sealed tables read back otherwise says so only on standard
  // error: its console and log are a compile's.

  require_same(o.log, model_log(sm, cm, capacity, false), "the log differs from the model");
  const size_t head = o.console.find("Log File:");
  fuzz_require(head != std::string::npos, "the console shows no log head");
  require_same(o.console.substr(head), model_log(sm, cm, capacity, true),
               "the console differs from the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_scratch_dir();
  const Setup s = decode(data, size);
  const Outcome o = run(s);
  check_run(s, o);
  reset_all();
  return 0;
}
