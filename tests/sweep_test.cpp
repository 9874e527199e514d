// Fault sweeps, end to end: the built programs run in fresh directories under
// a full disk (a file-size limit at every point where a write can come up
// short, and a few sizes of a real tmpfs), with files that cannot be made or
// read, and on bad input. A compile must end in one of two ways: status 0
// with both tables whole and sound, or "OOPS -- Disk full!" and "I give up!"
// with status 2; never a file whose CRC checks out over short or wrong
// content. No run may crash, hang, or leave a file its command line does not
// name.
//
// The full-disk sweep tries every limit around each write boundary and a
// stride in between. With VORN_SWEEP_EVERY_BYTE=1 in the environment it tries
// every byte count from 0 to past the largest file instead (tens of thousands
// of runs: minutes on a few cores).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "reset.h"
#include "support.h"

namespace {

using namespace std::string_literals;  // for texts that hold zero bytes

namespace fs = std::filesystem;

const std::string kLangcomp = LANGCOMP_PATH;
const std::string kSiglist = SIGLIST_PATH;
const std::string kIdentity = LANGCOMP_IDENTITY;
constexpr uint32_t kCapacity = LANGCOMP_WORK_AREA_BYTES - 2000;  // the string area
const std::string& kSystemFile = support::kAcceptedSystemFile;
constexpr int kTimeoutSeconds = 120;  // far above any run here; a hang fails instead of stalling

support::RunResult run_in(const std::string& dir, const std::string& program,
                          const std::vector<std::string>& args, int64_t file_size_limit = -1) {
  support::RunOptions options;
  options.file_size_limit = file_size_limit;
  options.timeout_seconds = kTimeoutSeconds;
  return support::run_in(dir, program, args, options);
}

// Names in a directory with their bytes; a directory or a link shows as one
// of these marks instead, since a run must leave those as they were.
const std::string kListedDirectory = "<dir>";
const std::string kListedLink = "<link>";

std::map<std::string, std::string> listing(const std::string& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      found[name] = kListedLink;
    } else if (entry.is_directory()) {
      found[name] = kListedDirectory;
    } else {
      found[name] = support::read_file(entry.path().string());
    }
  }
  return found;
}

// ---- The table file, as the system reads it ---------------------------------

// Why the system would not load these bytes as a table file of this build
// ("" when it would): the shared reader's layout rules, and this build's
// identity in the header.
std::string table_fault(const std::string& f) {
  const support::TableReading r = support::read_table(f);
  if (!r.fault.empty()) return r.fault;
  return r.identity == kIdentity.substr(0, 22) ? "" : "identity field";
}

// ---- The expected runs --------------------------------------------------------

struct Entry {  // one string line of a language source
  char table;   // 'S', 'C' or 'N' (both)
  int id;
  std::string text;  // decoded
};

struct Table {  // what one table file must hold
  support::TableModel model;
  std::string file;  // sealed
};

Table table_of(const std::vector<Entry>& entries, char letter) {
  Table t;
  for (const Entry& e : entries) {
    if (e.table == letter || e.table == 'N') support::table_add(t.model, e.id, e.text);
  }
  t.file = support::table_file(t.model, kIdentity);
  return t;
}

struct Plan {  // a language source and the two tables it compiles to
  std::string source;
  Table s, c;
};
Plan plan_of(const std::string& source, const std::vector<Entry>& entries) {
  return {source, table_of(entries, 'S'), table_of(entries, 'C')};
}

// How far a table file got: whole, all but (part of) its trailer, or short
// inside the header, the offset table or the strings.
enum class Cut { kWhole, kTrailer, kBody };
Cut cut_of(const Table& t, size_t length) {
  if (length >= t.file.size()) return Cut::kWhole;
  return length >= t.file.size() - 2 ? Cut::kTrailer : Cut::kBody;
}

// The cut of a table that may not have been made. Built by assignment: for
// the conditional form g++ 12 warns, falsely, that the value may be used
// uninitialized when it optimises.
std::optional<Cut> cut_if_made(const Table& t, const std::optional<size_t>& length) {
  std::optional<Cut> c;
  if (length) c = cut_of(t, *length);
  return c;
}

using support::Report;

support::PassEnd end_of(Cut cut) {
  switch (cut) {
    case Cut::kWhole:
      return support::PassEnd::kSealed;
    case Cut::kTrailer:
      return support::PassEnd::kDiskFullAtTrailer;
    case Cut::kBody:
      break;
  }
  return support::PassEnd::kDiskFullInBody;
}

// The whole report of a compile whose table files got as far as `s` and `c`
// (no `c`: the S pass failed and no CLN was made).
Report compile_report(const std::string& base, const Plan& plan, Cut s = Cut::kWhole,
                      std::optional<Cut> c = Cut::kWhole) {
  std::vector<support::PassReport> passes{{.letter = 'S', .table = &plan.s.model, .end = end_of(s)}};
  if (c) passes.push_back({.letter = 'C', .table = &plan.c.model, .end = end_of(*c)});
  return support::report_compile(base, kCapacity, passes);
}

// The banner, taken from a run without a language name: this suite checks
// what follows it.
const std::string& banner() {
  static const std::string text = [] {
    support::Sandbox dir;
    const std::string out = run_in(dir.path(), kLangcomp, {}).out;
    const std::string stop = "You have to specify a language filename\r\n";
    const bool ends =
        out.size() > stop.size() && out.compare(out.size() - stop.size(), stop.size(), stop) == 0;
    return ends ? out.substr(0, out.size() - stop.size()) : std::string();
  }();
  return text;
}

// Where two long texts part, with some context.
std::string difference(const std::string& what, const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const size_t from = at < 30 ? 0 : at - 30;
  return what + " parts at byte " + std::to_string(at) + " (" + std::to_string(got.size()) + " bytes, want " +
         std::to_string(want.size()) + "): got " + testing::PrintToString(got.substr(from, 60)) + ", want " +
         testing::PrintToString(want.substr(from, 60)) + "\n";
}

// What differs between a directory and the files it must hold (the listing's
// marks for directories and links); "" when nothing does.
std::string files_differ(const std::string& dir, const std::map<std::string, std::string>& want) {
  const auto got = listing(dir);
  std::string why;
  for (const auto& [name, bytes] : want) {
    const auto it = got.find(name);
    why +=
        it == got.end() ? "no " + testing::PrintToString(name) + "\n" : difference(name, it->second, bytes);
  }
  for (const auto& [name, bytes] : got) {
    if (want.count(name) == 0) why += "unexpected file " + testing::PrintToString(name) + "\n";
  }
  return why;
}

// ---- Languages that fill both tables -------------------------------------------

const char* const kWords[] = {"Welcome", "caller", "Area", "message", "files",  "waiting", "minutes", "left",
                              "Press",   "ENTER",  "node", "sysop",   "upload", "mail",    "quit",    "chat"};

// A decoded text of at least `length` bytes: words, and now and then a TAB,
// quotes, a backslash, an accented byte, a line feed or a comma.
std::string phrase(int id, size_t length) {
  std::string t;
  for (int k = 0; t.size() < length; ++k) {
    if (!t.empty()) t += ' ';
    t += kWords[(id * 7 + k * 5) % 16];
    switch ((id + 3 * k) % 8) {
      case 0:
        t += '\t';
        break;
      case 1:
        t += "\"s\"";
        break;
      case 2:
        t += "\\d";
        break;
      case 3:
        t += "\xE9";
        break;
      case 4:
        t += '\n';
        break;
      case 5:
        t += ",";
        break;
      default:
        break;
    }
  }
  return t;
}

// The source form of a decoded text, with the escapes the compiler reads. A
// bare string cannot hold a delimiter as such, so it gets one as an octal
// escape; an A becomes \101 where no octal digit follows.
std::string encode(const std::string& text, bool bare) {
  std::string s = bare ? "" : "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool octal_follows = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
    if (c == '\t') {
      s += i % 2 ? "\\t" : "\\T";
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '"') {
      s += "\\\"";
    } else if (c == '\\') {
      s += "\\\\";
    } else if (c == 'A' && !octal_follows) {
      s += "\\101";
    } else if (bare && (c == ' ' || c == ',')) {
      EXPECT_FALSE(octal_follows) << "the octal escape would run on";
      s += c == ' ' ? "\\040" : "\\054";
    } else {
      s += c;
    }
  }
  return bare ? s : s + "\"";
}

// One source line for an entry, in one of several forms: quoted or bare,
// upper or lower case, with leading delimiters, zero-padded IDs, words after
// the string.
std::string source_line(const Entry& e, int form) {
  const std::string letter(1, form % 3 == 1 ? static_cast<char>(e.table + 32) : e.table);
  char id[8];
  snprintf(id, sizeof id, form % 5 == 2 ? "%03d" : "%d", e.id);
  const bool bare = form % 4 == 3;
  std::string line =
      (form % 6 == 4 ? ", \t" : "") + letter + "M" + id + (form % 2 ? "\t" : " ") + encode(e.text, bare);
  if (!bare && form % 7 == 5) line += " ; words after the string are ignored";
  EXPECT_LE(line.size(), 255u) << "a longer line would be read in two";
  return line + "\r\n";
}

// IDs spread to 999 in both tables, in a scrambled order, a tenth of them on
// N lines, some IDs left out of each table, one ID given twice. The tables
// take some 40 and 47 KB, so each sweep point cuts the files somewhere real.
Plan full_language() {
  std::vector<Entry> entries;
  for (int i = 0; i < 1000; ++i) {
    const int id = i * 389 % 1000;
    if (id % 10 == 0) {
      entries.push_back({'N', id, phrase(id, 30)});
      continue;
    }
    if (id % 7 != 3) entries.push_back({'S', id, phrase(id, 24 + static_cast<size_t>(id * 37 % 41))});
    if (id % 5 != 2) entries.push_back({'C', id, phrase(id + 1, 36 + static_cast<size_t>(id * 53 % 47))});
  }
  entries.push_back({'S', 500, "the later string of SM500"});
  std::string source = "; A language that fills both tables\r\n\r\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i % 13 == 0) source += "; part " + std::to_string(i / 13) + "\r\n , \t\r\n";
    source += source_line(entries[i], static_cast<int>(i));
  }
  return plan_of(source, entries);
}

// Few strings on IDs spread to 999: small tables and a long unused-ID report,
// so the log outgrows both tables and a limit can cut it while both seal.
Plan sparse_language() {
  std::vector<Entry> entries;
  std::string source;
  for (int id = 0; id < 1000; ++id) {
    if (id % 9 == 0) entries.push_back({'S', id, "s" + std::to_string(id)});
    if (id % 11 == 0 || id == 999) entries.push_back({'C', id, "c" + std::to_string(id)});
  }
  for (const Entry& e : entries)
    source += std::string(1, e.table) + "M" + std::to_string(e.id) + " " + e.text + "\r\n";
  return plan_of(source, entries);
}

// True when some proper prefix of a sealed file would itself read as sealed
// (a chance CRC of 0): the sweep could then not tell a cut file from a whole one.
bool prefix_reads_as_sealed(const std::string& file) {
  uint16_t crc = 0;
  for (size_t length = 1; length < file.size(); ++length) {
    crc = support::crc16_xmodem_update(crc, static_cast<uint8_t>(file[length - 1]));
    if (crc == 0 && table_fault(file.substr(0, length)).empty()) return true;
  }
  return false;
}

// ---- The full-disk sweep ------------------------------------------------------

const std::vector<std::string> kOutputs = {"ENGLISH.LOG", "ENGLISH.SLN", "ENGLISH.CLN"};

// How long each file of a compile came out: the tables (no CLN: none was
// made) and the log.
struct Lengths {
  size_t sln = 0;
  std::optional<size_t> cln;
  size_t log = 0;  // the log holds its first `log` bytes, or all it has when shorter
};

// Every compile of this suite runs over an older pair of tables, which a
// run that does not compile both must leave as it was.
const std::string kOlderSln = "an older S table";
const std::string kOlderCln = "an older C table";
const std::string kKept = "langcomp: the previous ENGLISH.SLN and ENGLISH.CLN were kept\n";

void put_older_pair(const std::string& dir) {
  support::write_file(dir + "/ENGLISH.SLN", kOlderSln);
  support::write_file(dir + "/ENGLISH.CLN", kOlderCln);
}

// What standard error says of a compile whose files were cut as `at` says by
// a file-size limit: the table that could not be written whole, the log
// when it was cut, and the older tables kept.
std::string limited_causes(const Plan& plan, const Lengths& at) {
  std::string err;
  const bool s_cut = cut_of(plan.s, at.sln) != Cut::kWhole;
  const bool c_cut = !s_cut && cut_of(plan.c, *at.cln) != Cut::kWhole;
  const std::optional<Cut> c = cut_if_made(plan.c, at.cln);
  const size_t log_size = compile_report("ENGLISH", plan, cut_of(plan.s, at.sln), c).log.size();
  if (s_cut || c_cut)
    err += std::string("langcomp: cannot write \"ENGLISH.") + (s_cut ? "SLN" : "CLN") +
           "\": " + support::kFileTooLarge + "\n";
  if (at.log < log_size)
    err += "langcomp: cannot write \"ENGLISH.LOG\": " + support::kFileTooLarge +
           "; the log is cut short, the report is whole "
           "on "
           "the console only\n";
  return err + (s_cut || c_cut ? kKept : "");
}

// Checks one compile of the plan whose files came out as long as `at` says
// (the tables under their scratch names); "" when it ended as it must: the
// console and status that go with where the tables were cut, the log's
// first bytes, both new tables in place when both were whole and the older
// pair otherwise, no other file, and standard error as `err` when given.
std::string check_compile(const Plan& plan, const Lengths& at, const support::RunResult& r,
                          const std::string& dir, const std::optional<std::string>& err = std::nullopt) {
  if (r.timed_out) return "timed out\n";
  const Cut s = cut_of(plan.s, at.sln);
  if (s != Cut::kWhole && at.cln) return "ENGLISH.CLN made after the S pass failed\n";
  const std::optional<Cut> c = cut_if_made(plan.c, at.cln);
  const Report report = compile_report("ENGLISH", plan, s, c);
  const bool compiled = s == Cut::kWhole && at.cln && cut_of(plan.c, *at.cln) == Cut::kWhole;
  std::string why;
  if (r.status != (compiled ? 0 : 2))
    why += "status " + std::to_string(r.status) + ", want " + std::to_string(compiled ? 0 : 2) + "\n";
  why += difference("console", r.out, banner() + report.console);
  if (err) why += difference("standard error", r.err, *err);
  const std::map<std::string, std::string> want = {{"vorn.sys", kSystemFile},
                                                   {"english.lxt", plan.source},
                                                   {"ENGLISH.LOG", report.log.substr(0, at.log)},
                                                   {"ENGLISH.SLN", compiled ? plan.s.file : kOlderSln},
                                                   {"ENGLISH.CLN", compiled ? plan.c.file : kOlderCln}};
  return why + files_differ(dir, want);
}

// Under a file-size limit every file stops at the limit; no CLN is made once
// the SLN is cut. -1 is no limit.
Lengths limited_lengths(const Plan& plan, int64_t limit) {
  const auto cut = [&](size_t size) { return limit < 0 ? size : std::min(size, static_cast<size_t>(limit)); };
  Lengths at;
  at.sln = cut(plan.s.file.size());
  if (at.sln == plan.s.file.size()) at.cln = cut(plan.c.file.size());
  at.log = limit < 0 ? std::string::npos : static_cast<size_t>(limit);
  return at;
}

// Every limit around each point where a write can come up short (the header,
// the offset table with its end marker, the strings, each trailer byte, each
// 512-byte write-back of the log), and a stride in between.
std::vector<int64_t> sweep_limits(const Plan& plan, bool every_byte) {
  const size_t log_size = compile_report("ENGLISH", plan).log.size();
  const size_t top = std::max({plan.s.file.size(), plan.c.file.size(), log_size}) + 64;
  std::set<int64_t> limits{-1};
  if (every_byte) {
    for (size_t at = 0; at <= top; ++at) limits.insert(static_cast<int64_t>(at));
    return {limits.begin(), limits.end()};
  }
  std::vector<size_t> edges{0};
  for (const Table* t : {&plan.s, &plan.c}) {
    const size_t table_end = 260 + 2 * static_cast<size_t>(t->model.highest);
    for (size_t edge :
         {size_t{256}, table_end - 2, table_end, t->file.size() - 2, t->file.size() - 1, t->file.size()})
      edges.push_back(edge);
  }
  for (size_t edge = 512; edge < log_size + 512; edge += 512) edges.push_back(edge);
  edges.push_back(log_size);
  for (size_t edge : edges) {
    for (size_t at = edge < 4 ? 0 : edge - 4; at <= edge + 4; ++at) limits.insert(static_cast<int64_t>(at));
  }
  for (size_t at = 0; at <= top; at += 37) limits.insert(static_cast<int64_t>(at));
  return {limits.begin(), limits.end()};
}

// Runs the compile at each limit, from a few threads that each own a directory,
// and answers the description of every run that went wrong.
std::vector<std::string> sweep(const Plan& plan, const std::vector<int64_t>& limits) {
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::vector<std::string> failures;
  auto worker = [&] {
    support::Sandbox dir;
    dir.put_system_file();
    dir.write("english.lxt", plan.source);
    for (size_t i; (i = next++) < limits.size();) {
      for (const std::string& name : kOutputs) fs::remove(dir.file(name));
      put_older_pair(dir.path());
      const auto r = run_in(dir.path(), kLangcomp, {"english"}, limits[i]);
      const Lengths at = limited_lengths(plan, limits[i]);
      const std::string why = check_compile(plan, at, r, dir.path(), limited_causes(plan, at));
      if (why.empty()) continue;
      std::lock_guard<std::mutex> hold(lock);
      failures.push_back("limit " + std::to_string(limits[i]) + ":\n" + why);
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  return failures;
}

// The table of an empty source, compiled here, is the shared model's, header
// and all: every expected table of this suite is built on that model.
bool empty_table_is_the_models() {
  static const bool same = [] {
    support::Sandbox dir;
    dir.put_system_file();
    dir.write("h.lxt", "");
    (void)run_in(dir.path(), kLangcomp, {"h"});
    return dir.read("H.SLN") == support::table_file(support::TableModel{}, kIdentity);
  }();
  return same;
}

// Every suite compares what follows the compiler's banner and builds its
// expected tables on the shared model, so both must hold.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    ASSERT_FALSE(banner().empty()) << "the compiler's banner could not be taken";
    ASSERT_TRUE(empty_table_is_the_models()) << "the compiler's table of an empty source is not the model's";
  }
};

void expect_sweep(const Plan& plan) {
  for (const Table* t : {&plan.s, &plan.c}) {
    ASSERT_EQ(t->model.highest, 999);
    ASSERT_LE(t->model.block.size(), kCapacity) << "the language must fit the string area";
    ASSERT_FALSE(prefix_reads_as_sealed(t->file)) << "pick other strings: a cut table would read as sealed";
  }
  const char* every = std::getenv("VORN_SWEEP_EVERY_BYTE");
  const auto limits = sweep_limits(plan, every != nullptr && std::string(every) == "1");
  const auto failures = sweep(plan, limits);
  std::string shown;
  for (size_t i = 0; i < failures.size() && i < 5; ++i) shown += failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << limits.size()
                                << " runs went wrong; the first:\n"
                                << shown;
}

// Tables of some 40 and 47 KB: each limit below a table's size cuts it, and
// the S table seals at limits where the C table is still cut.
class FullDisk : public EndToEnd {};

TEST_F(FullDisk, EveryWriteBoundaryUnderAFileSizeLimit) {
  const Plan plan = full_language();
  ASSERT_GT(plan.s.file.size(), 30000u);
  ASSERT_GT(plan.c.file.size(), plan.s.file.size() + 4000);
  expect_sweep(plan);
}

// The log outgrows both tables: limits between the tables' sizes and the
// log's give status 0, sound tables and a log cut at the limit.
TEST_F(FullDisk, LogLargerThanTheTablesIsCutWhileTheyAreSealed) {
  const Plan plan = sparse_language();
  const size_t log_size = compile_report("ENGLISH", plan).log.size();
  ASSERT_GT(log_size, 2 * std::max(plan.s.file.size(), plan.c.file.size()));
  expect_sweep(plan);
}

// A small tmpfs mounted for the life of the record, where this machine lets
// the test mount one (as root, with tmpfs in the kernel); always unmounted.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const std::string& options) : path_(path) {
    fs::create_directory(path_);
    mounted_ =
        geteuid() == 0 && mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

size_t file_size_or(const std::string& path, std::optional<size_t> missing) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? missing.value_or(0) : static_cast<size_t>(size);
}

// A real full disk: the log and the tables share what the tmpfs has left, so
// writes come up short wherever the space ends (at a page). Each size must
// give one of the two endings; between them the sizes give both.
TEST_F(FullDisk, RealTmpfs) {
  const Plan plan = full_language();
  constexpr size_t kPage = 4096;
  const auto pages = [&](size_t bytes) { return (bytes + kPage - 1) / kPage; };
  const size_t given =
      pages(kSystemFile.size()) + pages(plan.source.size()) + 2;  // the inputs, the older pair
  const size_t sln = pages(plan.s.file.size()), cln = pages(plan.c.file.size());
  const size_t extras[] = {0, 1, 2, sln, sln + 1, sln + 2, sln + cln, sln + cln + 1, sln + cln + 2, 64};
  support::Sandbox dir;
  std::set<int> statuses;
  for (size_t extra : extras) {
    SCOPED_TRACE("pages beyond the inputs: " + std::to_string(extra));
    const SmallDisk disk(dir.file("disk"), "size=" + std::to_string((given + extra) * kPage));
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.write("disk/vorn.sys", kSystemFile);
    dir.write("disk/english.lxt", plan.source);
    ASSERT_EQ(dir.read("disk/english.lxt"), plan.source) << "the tmpfs is too small";
    put_older_pair(dir.file("disk"));
    const auto r = run_in(dir.file("disk"), kLangcomp, {"english"});
    // Where the space ran out shows on the console only: the scratch tables
    // are gone. Each way a table can be cut gives its own report.
    std::optional<Lengths> found;
    const size_t s_size = plan.s.file.size(), c_size = plan.c.file.size();
    for (const auto& [s_at, c_at] :
         std::vector<std::pair<size_t, std::optional<size_t>>>{{s_size, c_size},
                                                               {0, std::nullopt},
                                                               {s_size - 1, std::nullopt},
                                                               {s_size, 0},
                                                               {s_size, c_size - 1}}) {
      const std::optional<Cut> c = cut_if_made(plan.c, c_at);
      if (r.out == banner() + compile_report("ENGLISH", plan, cut_of(plan.s, s_at), c).console)
        found = Lengths{.sln = s_at, .cln = c_at};
    }
    ASSERT_TRUE(found) << r.out;
    found->log = file_size_or(dir.file("disk/ENGLISH.LOG"), 0);
    EXPECT_EQ(check_compile(plan, *found, r, dir.file("disk")), "");
    EXPECT_EQ(r.status == 0, r.err.empty()) << r.err;
    statuses.insert(r.status);
  }
  EXPECT_EQ(statuses, (std::set<int>{0, 2})) << "the sizes should give both endings";
}

// ---- Files that cannot be made or read ---------------------------------------

Plan small_language() { return plan_of("SM1 one\r\nCM1 uno\r\n", {{'S', 1, "one"}, {'C', 1, "uno"}}); }

// The report of a run that stops with "File creation error!" at the table
// file of `letter`.
Report creation_error(const Plan& plan, char letter) {
  Report r = support::report_head("ENGLISH", kCapacity);
  if (letter == 'C') {
    r = r + support::report_pass("ENGLISH", {.letter = 'S', .table = &plan.s.model});
    r = r + support::report_creating("ENGLISH.CLN") +
        support::report_unused('C', support::table_unused(plan.c.model));
  } else {
    r = r + support::report_creating("ENGLISH.SLN") +
        support::report_unused('S', support::table_unused(plan.s.model));
  }
  return r + support::report_console("File creation error!\n");
}

Report console_line(const std::string& line) { return support::report_console(line + "\n"); }

class UnusableFiles : public EndToEnd {};

// Names that are taken by a directory, that run through a file, or that lead
// nowhere, and table files on devices that refuse writes or give nothing
// back. None of these relies on file permissions: the tests may run as root.
TEST_F(UnusableFiles, EachEndsTheRunWhereItsFileIsNeeded) {
  const Plan small = small_language();
  const std::string kMissing = "The Vorn system file \"VORN.SYS\" is missing!";
  // What the run finds besides vorn.sys and english.lxt (kRemoved takes one
  // of those two away).
  enum class Kind { kFile, kDirectory, kLink, kRemoved };
  struct Made {
    std::string name;
    Kind kind = Kind::kFile;
    std::string bytes{};  // of a file; of a link, its target
  };
  struct Row {
    const char* name;
    std::vector<Made> make;
    std::vector<std::string> args = {"english"};
    int status = 1;
    Report report;
    std::map<std::string, std::string> after{};  // the files the run leaves besides those it found
    std::string err{};                           // the cause on standard error
  };
  const Report shown_small = compile_report("ENGLISH", small);
  const Report sln_full = compile_report("ENGLISH", small, Cut::kBody, std::nullopt);
  const Report cln_full = compile_report("ENGLISH", small, Cut::kWhole, Cut::kBody);
  const Report sln_empty = compile_report("ENGLISH", small, Cut::kTrailer, std::nullopt);
  const Report no_sln = creation_error(small, 'S');
  const Report no_cln = creation_error(small, 'C');
  const Row rows[] = {
      {.name = "NAME.SLN taken by a directory spelled in lower case",
       .make = {{.name = "english.sln", .kind = Kind::kDirectory}},
       .report = no_sln,
       .after = {{"ENGLISH.LOG", no_sln.log}},
       .err = "langcomp: cannot create \"ENGLISH.SLN\" (nor a file beside it to write it in): Is a "
              "directory\nlangcomp: no ENGLISH.SLN or ENGLISH.CLN was written\n"},
      {.name = "NAME.CLN taken by a directory spelled in mixed case",
       .make = {{.name = "English.Cln", .kind = Kind::kDirectory}},
       .report = no_cln,
       .after = {{"ENGLISH.LOG", no_cln.log}},
       .err = "langcomp: cannot create \"ENGLISH.CLN\" (nor a file beside it to write it in): Is a "
              "directory\nlangcomp: no ENGLISH.SLN or ENGLISH.CLN was written\n"},
      {.name = "NAME.SLN a link into a directory that does not exist",
       .make = {{.name = "ENGLISH.SLN", .kind = Kind::kLink, .bytes = "no-such-dir/table"}},
       .report = no_sln,
       .after = {{"ENGLISH.LOG", no_sln.log}},
       .err = "langcomp: cannot create \"ENGLISH.SLN\" (nor a file beside it to write it in): a symbolic "
              "link that leads nowhere\nlangcomp: no ENGLISH.SLN or ENGLISH.CLN was written\n"},
      {.name = "a path component that is a file",
       .make = {{.name = "file.txt", .bytes = "plain text\r\n"}},
       .args = {"file.txt/english"},
       .report = console_line("Can't find \"FILE.TXT/ENGLISH.LXT\" input file!"),
       .err = "langcomp: cannot open \"FILE.TXT/ENGLISH.LXT\": Not a directory\n"},
      {.name = "the source is a directory",
       .make = {{.name = "english.lxt", .kind = Kind::kRemoved},
                {.name = "ENGLISH.LXT", .kind = Kind::kDirectory}},
       .report = console_line("Can't find \"ENGLISH.LXT\" input file!"),
       .err = "langcomp: cannot open \"ENGLISH.LXT\": Is a directory\n"},
      {.name = "vorn.sys is a directory",
       .make = {{.name = "vorn.sys", .kind = Kind::kDirectory}},
       .report = console_line(kMissing),
       .err = "langcomp: cannot open \"vorn.sys\": Is a directory\n"},
      {.name = "vorn.sys a link to itself",
       .make = {{.name = "vorn.sys", .kind = Kind::kLink, .bytes = "vorn.sys"}},
       .report = console_line(kMissing),
       .err = "langcomp: cannot open \"vorn.sys\": Too many levels of symbolic links\n"},
      {.name = "VORN.SYS empty, found without regard to case",
       .make = {{.name = "vorn.sys", .kind = Kind::kRemoved}, {.name = "VORN.SYS", .bytes = ""}},
       .report = console_line("Wrong Vorn/VornNet version!"),
       .err = "langcomp: vorn.sys is empty; accepted: byte 0 is 12 or byte 1 is 21\n"},
      {.name = "the log name taken by a directory spelled in lower case",
       .make = {{.name = "english.log", .kind = Kind::kDirectory}},
       .status = 0,
       .report = {shown_small.console, ""},
       .after = {{"ENGLISH.SLN", small.s.file}, {"ENGLISH.CLN", small.c.file}},
       .err =
           "langcomp: cannot create \"ENGLISH.LOG\": Is a directory; the report went to the console only\n"},
      {.name = "NAME.SLN on a device that is always full",
       .make = {{.name = "ENGLISH.SLN", .kind = Kind::kLink, .bytes = "/dev/full"}},
       .status = 2,
       .report = sln_full,
       .after = {{"ENGLISH.LOG", sln_full.log}},
       .err = "langcomp: cannot write \"ENGLISH.SLN\": No space left on device\nlangcomp: no ENGLISH.SLN or "
              "ENGLISH.CLN was written\n"},
      {.name = "NAME.CLN on a device that is always full",
       .make = {{.name = "ENGLISH.CLN", .kind = Kind::kLink, .bytes = "/dev/full"}},
       .status = 2,
       .report = cln_full,
       .after = {{"ENGLISH.LOG", cln_full.log}},
       .err = "langcomp: cannot write \"ENGLISH.CLN\": No space left on device\nlangcomp: no ENGLISH.SLN or "
              "ENGLISH.CLN was written\n"},
      {.name = "NAME.SLN on a device that reads back nothing",
       .make = {{.name = "ENGLISH.SLN", .kind = Kind::kLink, .bytes = "/dev/null"}},
       .status = 2,
       .report = sln_empty,
       .after = {{"ENGLISH.LOG", sln_empty.log}},
       .err = "langcomp: cannot read back \"ENGLISH.SLN\" whole: 0 of its 266 bytes came back\nlangcomp: no "
              "ENGLISH.SLN or ENGLISH.CLN was written\n"},
      {.name = "the log on a device that is always full",
       .make = {{.name = "ENGLISH.LOG", .kind = Kind::kLink, .bytes = "/dev/full"}},
       .status = 0,
       .report = {shown_small.console, ""},
       .after = {{"ENGLISH.SLN", small.s.file}, {"ENGLISH.CLN", small.c.file}},
       .err = "langcomp: cannot write \"ENGLISH.LOG\": No space left on device; the log is cut short, the "
              "report is whole on the console only\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool links =
        std::any_of(row.make.begin(), row.make.end(), [](const Made& m) { return m.kind == Kind::kLink; });
    if (links && support::skip_case_on_windows(row.name, support::kUnixLink)) continue;
    support::Sandbox dir;
    std::map<std::string, std::string> after = {{"vorn.sys", kSystemFile}, {"english.lxt", small.source}};
    dir.put_system_file();
    dir.write("english.lxt", small.source);
    bool device_missing = false;
    for (const Made& made : row.make) {
      fs::remove(dir.file(made.name));
      after.erase(made.name);
      switch (made.kind) {
        case Kind::kRemoved:
          break;
        case Kind::kDirectory:
          after[made.name] = kListedDirectory;
          fs::create_directory(dir.file(made.name));
          break;
        case Kind::kLink:
          after[made.name] = kListedLink;
          device_missing = device_missing || (made.bytes[0] == '/' && !support::file_exists(made.bytes));
          fs::create_symlink(made.bytes, dir.file(made.name));
          break;
        case Kind::kFile:
          after[made.name] = made.bytes;
          dir.write(made.name, made.bytes);
          break;
      }
    }
    if (device_missing) continue;  // no such device on this machine
    for (const auto& [name, bytes] : row.after) after[name] = bytes;
    const auto r = run_in(dir.path(), kLangcomp, row.args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(difference("console", r.out, banner() + row.report.console), "");
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(files_differ(dir.path(), after), "");
  }
}

// A real disk with room for data but for no new file (a tmpfs that holds only
// so many files, its own directory among them): whichever file cannot be made
// is what a file that cannot be created is, with or without a log.
TEST_F(UnusableFiles, NoRoomForANewFileOnARealTmpfs) {
  const Plan small = small_language();
  const Report no_sln = creation_error(small, 'S');
  const Report no_cln = creation_error(small, 'C');
  struct Row {
    int files;  // the tmpfs's own directory, vorn.sys and english.lxt take three
    Report report;
    std::map<std::string, std::string> made;
    std::string first;  // the first line on standard error
  } const rows[] = {
      {3, no_sln, {}, "cannot create the lock \"ENGLISH.LCK\": No space left on device; going on without it"},
      {4,
       no_sln,
       {},
       "cannot create \"ENGLISH.LOG\": No space left on device; the report went to the console only"},
      {5,
       no_sln,
       {{"ENGLISH.LOG", no_sln.log}},
       "cannot create \"ENGLISH.SLN\" (nor a file beside it to write it in): No space left on device"},
      {6,
       no_cln,
       {{"ENGLISH.LOG", no_cln.log}},  // the S table is never put in place alone
       "cannot create \"ENGLISH.CLN\" (nor a file beside it to write it in): No space left on device"},
  };
  support::Sandbox dir;
  for (const Row& row : rows) {
    SCOPED_TRACE("files: " + std::to_string(row.files));
    const SmallDisk disk(dir.file("disk"), "size=1m,nr_inodes=" + std::to_string(row.files));
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    std::map<std::string, std::string> after = {{"vorn.sys", kSystemFile}, {"english.lxt", small.source}};
    for (const auto& [name, bytes] : after) dir.write("disk/" + name, bytes);
    ASSERT_EQ(files_differ(dir.file("disk"), after), "") << "the tmpfs refuses the inputs";
    after.insert(row.made.begin(), row.made.end());
    const auto r = run_in(dir.file("disk"), kLangcomp, {"english"});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(difference("console", r.out, banner() + row.report.console), "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "langcomp: " + row.first);
    EXPECT_NE(r.err.find("No space left on device\nlangcomp: no ENGLISH.SLN or ENGLISH.CLN was written\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(files_differ(dir.file("disk"), after), "");
  }
}

// ---- A kill at every system call -----------------------------------------------

// One system call of a traced compile: its name and how many calls of that
// name came before it and it, which is what strace's injection counts.
struct Call {
  std::string name;
  int nth = 0;
  std::string line;  // as strace showed it, for the report
};

// Every call a compile in `dir` makes, in order, from one traced run.
std::vector<Call> traced_calls(const std::string& strace, const std::string& dir, const std::string& trace) {
  (void)run_in(dir, strace, {"-qq", "-o", trace, kLangcomp, "english"});
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  const std::string text = support::read_file(trace);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const size_t open = line.find('(');
    if (line.empty() || line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0 || open == std::string::npos)
      continue;
    const std::string name = line.substr(0, open);
    const int nth = ++seen[name];
    if (name != "execve") calls.push_back({name, nth, line});  // before the program: a kill there is no test
  }
  return calls;
}

// What a directory holds after a compile that was stopped: the two tables,
// and the names no run of the command line made for good (scratch tables,
// the lock).
struct Left {
  std::string sln, cln;
  std::vector<std::string> scratch;
};
Left left_in(const std::string& dir, const std::set<std::string>& inputs) {
  Left left;
  for (const auto& [name, bytes] : listing(dir)) {
    if (name == "ENGLISH.SLN") left.sln = bytes;
    if (name == "ENGLISH.CLN") left.cln = bytes;
    if (name != "ENGLISH.SLN" && name != "ENGLISH.CLN" && name != "ENGLISH.LOG" && inputs.count(name) == 0)
      left.scratch.push_back(name);
  }
  return left;
}

// A scratch table of this language: BASE.SLN or BASE.CLN and a dot and six
// characters, which a later run neither needs nor is hindered by.
bool is_scratch_table(const std::string& name) {
  return name.size() == 18 && (name.rfind("ENGLISH.SLN.", 0) == 0 || name.rfind("ENGLISH.CLN.", 0) == 0);
}

class Kills : public EndToEnd {};

// The compiler is killed at the entry of each system call in turn of a
// compile over an older pair of tables (strace's signal injection). After
// each kill the directory holds the older pair or the new pair, each table
// whole and read as sound; the one mixed pair, the new S table beside the
// older C table, only for a SIGKILL between the two renames (a SIGTERM that
// comes there waits for both to be done). SIGTERM leaves no
// scratch file or lock; SIGKILL may leave scratch tables, and the next run
// compiles as if they were not there. Every call is tried, for both signals,
// from a few threads (some 150 calls; seconds on two cores).
TEST_F(Kills, AtEverySystemCallOfACompileOverAnOlderPair) {
  VORN_SKIP_ON_WINDOWS("strace stops Linux programs at their system calls");
  const std::string strace = "/usr/bin/strace";
  support::Sandbox work;
  if (!support::file_exists(strace) ||
      run_in(work.path(), strace, {"-o", "/dev/null", "/bin/true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const char* asan = std::getenv("ASAN_OPTIONS");  // the traced children go without the leak check
  setenv("ASAN_OPTIONS", ((asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str(), 1);
  const Plan older =
      plan_of("SM1 old\r\nCM1 alt\r\nCM2 vieux\r\n", {{'S', 1, "old"}, {'C', 1, "alt"}, {'C', 2, "vieux"}});
  const Plan newer =
      plan_of("SM1 one\r\nSM2 two\r\nCM1 uno\r\n", {{'S', 1, "one"}, {'S', 2, "two"}, {'C', 1, "uno"}});
  const std::map<std::string, std::string> inputs = {{"vorn.sys", kSystemFile},
                                                     {"english.lxt", newer.source}};
  const auto prepare = [&](const std::string& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : inputs) support::write_file(dir + "/" + name, bytes);
    support::write_file(dir + "/ENGLISH.SLN", older.s.file);
    support::write_file(dir + "/ENGLISH.CLN", older.c.file);
  };
  fs::create_directory(work.file("trace"));
  prepare(work.file("trace"));
  const std::vector<Call> calls = traced_calls(strace, work.file("trace"), work.file("trace.txt"));
  ASSERT_GT(calls.size(), 50u) << "the traced compile made too few calls";
  // Where a SIGKILL may leave the mixed pair: behind the S table's rename, up
  // to the C table's.
  int first_rename = -1, second_rename = -1;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name.find("rename") == std::string::npos) continue;
    if (calls[i].line.find("\"ENGLISH.SLN.") != std::string::npos) first_rename = static_cast<int>(i);
    if (calls[i].line.find("\"ENGLISH.CLN.") != std::string::npos) second_rename = static_cast<int>(i);
  }
  ASSERT_GE(first_rename, 0) << "the traced compile renamed no S table into place";
  ASSERT_GT(second_rename, first_rename) << "the traced compile renamed no C table into place after it";
  ASSERT_EQ(listing(work.file("trace")).at("ENGLISH.SLN"), newer.s.file);
  const std::set<std::string> input_names = {"vorn.sys", "english.lxt"};

  std::atomic<size_t> next{0};
  std::mutex hold;
  std::vector<std::string> failures;
  const auto worker = [&] {
    support::Sandbox dir;
    for (size_t job; (job = next++) < 2 * calls.size();) {
      const bool term = job % 2 == 1;
      const size_t i = job / 2;
      const Call& call = calls[i];
      // Now and then the injection does not land (the run goes through
      // unsignalled, its status 0): that call is tried again, a few times.
      support::RunResult r;
      for (int attempt = 0; attempt < 3; ++attempt) {
        prepare(dir.path());
        r = run_in(dir.path(), strace,
                   {"-qq", "-o", "/dev/null", "-e",
                    "inject=" + call.name + ":signal=" + (term ? "TERM" : "KILL") +
                        ":when=" + std::to_string(call.nth),
                    kLangcomp, "english"});
        if (r.status != 0 || call.name == "exit_group" || call.name == "getrandom") break;
      }
      std::string why;
      const Left left = left_in(dir.path(), input_names);
      const bool old_pair = left.sln == older.s.file && left.cln == older.c.file;
      const bool new_pair = left.sln == newer.s.file && left.cln == newer.c.file;
      const bool mixed = left.sln == newer.s.file && left.cln == older.c.file;
      const bool between =
          !term && static_cast<int>(i) > first_rename && static_cast<int>(i) <= second_rename;
      if (!old_pair && !new_pair && !(mixed && between))
        why += "the tables are neither the older pair nor the new one\n";
      for (const std::string* table : {&left.sln, &left.cln}) {
        if (!table_fault(*table).empty())
          why += "a table does not read as sound: " + table_fault(*table) + "\n";
      }
      // A signal at the very end comes late. And the C runtime's name maker
      // draws random bits again when a draw falls outside its fair range,
      // so a run may make fewer getrandom calls than the traced one and the
      // nth never comes: such a run went through and is judged as one.
      const bool ended = (call.name == "exit_group" || call.name == "getrandom") && r.status == 0;
      if (r.status != 128 + (term ? 15 : 9) && !ended) why += "status " + std::to_string(r.status) + "\n";
      std::vector<std::string> stale;  // what the next run may leave as it found it
      for (const std::string& name : left.scratch) {
        if (term || !(is_scratch_table(name) || name == "ENGLISH.LCK")) why += "left behind: " + name + "\n";
        if (name != "ENGLISH.LCK") stale.push_back(name);
      }
      // The next run compiles over whatever was left, as if nothing had happened.
      const auto again = run_in(dir.path(), kLangcomp, {"english"});
      const Left after = left_in(dir.path(), input_names);
      if (again.status != 0 || !again.err.empty()) why += "the next run: " + again.err + "\n";
      if (after.sln != newer.s.file || after.cln != newer.c.file) why += "the next run left other tables\n";
      if (after.scratch != stale) why += "the next run left other files than the stale scratch tables\n";
      if (why.empty()) continue;
      std::lock_guard<std::mutex> lock(hold);
      failures.push_back(std::string(term ? "SIGTERM" : "SIGKILL") + " at call " + std::to_string(i) + " (" +
                         call.line + "):\n" + why);
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  if (asan != nullptr) {
    setenv("ASAN_OPTIONS", asan, 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  std::string shown;
  for (size_t i = 0; i < failures.size() && i < 5; ++i) shown += failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << 2 * calls.size()
                                << " kills went wrong; the first:\n"
                                << shown;
}

// ---- Bad input ------------------------------------------------------------------

// A C source whose first head is listed, and its listing.
const std::string kCSource = "/* demo */\r\nint add(int a, int b)\r\n{\r\n    return a + b;\r\n}\r\n";
const std::string kCListing = "int add(int a, int b)\r\n\r\n\r\n\r\n\r\n";
const std::string kUsage = "File missing. Try SIGLIST <filename.ext> \r\n";

// A compile of the small language under the given base name: its console and
// the files it leaves beside vorn.sys and the source.
struct Compiled {
  std::string console;
  std::map<std::string, std::string> files;
};
Compiled small_compile(const std::string& base, const std::string& source_name) {
  const Plan small = small_language();
  const Report report = compile_report(base, small);
  return {report.console,
          {{"vorn.sys", kSystemFile},
           {source_name, small.source},
           {base + ".LOG", report.log},
           {base + ".SLN", small.s.file},
           {base + ".CLN", small.c.file}}};
}

std::string random_bytes(uint32_t seed, size_t size, const std::string& alphabet = "") {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes)
    b = alphabet.empty() ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
  return bytes;
}

class BadInput : public EndToEnd {};

// One row per program run: the files put there, the command line, and what
// the run must print and leave.
struct Case {
  std::string name;
  std::string program;
  std::map<std::string, std::string> files;  // put there before the run
  std::vector<std::string> args;
  int status;
  std::string console;                       // whole standard output
  std::map<std::string, std::string> after;  // the directory afterwards
  std::string err = "";                      // whole standard error
};

void expect_case(const Case& c) {
  SCOPED_TRACE(c.name);
  support::Sandbox dir;
  for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
  const auto r = run_in(dir.path(), c.program, c.args);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(difference("console", r.out, c.console), "");
  // A source the compiler cannot find is named with its cause; nothing else
  // here has one to say.
  const std::string missing = "Can't find \"";
  const size_t named = c.console.rfind(missing);
  const std::string err =
      c.program == kLangcomp && named != std::string::npos
          ? "langcomp: cannot open \"" +
                c.console.substr(named + missing.size(),
                                 c.console.rfind("\" input file!") - named - missing.size()) +
                "\": No such file or directory\n"
          : "";
  const std::string too_long = "The language filename is longer than 79 characters!\r\n";
  const bool long_name =
      c.program == kLangcomp && c.console.size() >= too_long.size() &&
      c.console.compare(c.console.size() - too_long.size(), too_long.size(), too_long) == 0;
  // The lister's rows say what it writes there.
  const std::string want =
      c.program == kSiglist ? c.err
      : long_name ? "langcomp: the language name holds more than 79 characters, its directory included\n"
                  : err;
  EXPECT_EQ(difference("standard error", r.err, want), "");
  EXPECT_EQ(files_differ(dir.path(), c.after), "");
}

// Arguments of 100 KB: a language name that long is refused before any file
// is touched (also one whose length would wrap a 16-bit count to 5), text
// behind the name's end is ignored, and the lister opens what fits a path.
TEST_F(BadInput, ArgumentsOf100KB) {
  VORN_SKIP_ON_WINDOWS("a Windows command line holds at most 32,767 characters");
  const size_t k100 = 100 * 1024;
  const auto dots = [](size_t count) {  // "./" count times: a path that names the directory it starts in
    std::string path;
    for (size_t i = 0; i < count; ++i) path += "./";
    return path;
  };
  const std::map<std::string, std::string> inputs = {{"vorn.sys", kSystemFile},
                                                     {"english.lxt", small_language().source}};
  const std::string too_long = banner() + "The language filename is longer than 79 characters!\r\n";
  const Compiled english = small_compile("ENGLISH", "english.lxt");
  const std::map<std::string, std::string> c_only = {{"prog.c", kCSource}};
  const std::string odd_bytes = random_bytes(7, k100, "abc\x01\x1B\x7F\x80\xA0\xE9\xFF");
  const Case cases[] = {
      {.name = "a 100 KB language name",
       .program = kLangcomp,
       .files = inputs,
       .args = {std::string(k100, 'a')},
       .status = 1,
       .console = too_long,
       .after = inputs},
      {.name = "65541 characters",
       .program = kLangcomp,
       .files = inputs,
       .args = {std::string(65541, 'a')},
       .status = 1,
       .console = too_long,
       .after = inputs},
      {.name = "100 KB of ./",
       .program = kLangcomp,
       .files = inputs,
       .args = {dots(k100 / 2) + "english"},
       .status = 1,
       .console = too_long,
       .after = inputs},
      {.name = "100 KB of control and high bytes",
       .program = kLangcomp,
       .files = inputs,
       .args = {odd_bytes},
       .status = 1,
       .console = too_long,
       .after = inputs},
      {.name = "100 KB behind a space that ends the name",
       .program = kLangcomp,
       .files = inputs,
       .args = {"english " + std::string(k100, 'x')},
       .status = 0,
       .console = banner() + english.console,
       .after = english.files},
      {.name = "a 100 KB second argument",
       .program = kLangcomp,
       .files = inputs,
       .args = {"english", std::string(k100, 'y')},
       .status = 0,
       .console = banner() + english.console,
       .after = english.files},
      {.name = "a 100 KB file name",
       .program = kSiglist,
       .files = c_only,
       .args = {std::string(k100, 'a')},
       .status = 1,
       .console = kUsage,
       .after = c_only,
       .err = "siglist: cannot open \"" + std::string(k100, 'a') + "\": File name too long\n"},
      {.name = "a name longer than a path may be",
       .program = kSiglist,
       .files = c_only,
       .args = {dots(3000) + "prog.c"},
       .status = 1,
       .console = kUsage,
       .after = c_only,
       .err = "siglist: cannot open \"" + dots(3000) + "prog.c\": File name too long\n"},
      {.name = "a long name that is still a path",
       .program = kSiglist,
       .files = c_only,
       .args = {dots(1000) + "prog.c"},
       .status = 0,
       .console = kCListing,
       .after = c_only},
      {.name = "a 100 KB second argument to the lister",
       .program = kSiglist,
       .files = c_only,
       .args = {"prog.c", std::string(k100, 'z')},
       .status = 0,
       .console = kCListing,
       .after = c_only},
  };
  for (const Case& c : cases) expect_case(c);
}

// Bytes pass through names unchanged: only ASCII letters are upper-cased (and
// matched without regard to case), so a control byte or a byte above 127
// names the same file it names on disk, and a TAB ends the name.
TEST_F(BadInput, NamesWithControlAndHighBytes) {
  VORN_SKIP_ON_WINDOWS(
      "a Windows name is Unicode, without control characters: neither these bytes nor these names reach a "
      "program");
  struct Name {
    std::string arg, source, base;
  } const names[] = {
      {"fran\347ais", "fran\347ais.lxt", "FRAN\347AIS"},
      {"espa\xC3\xB1ol.lxt", "espa\xC3\xB1ol.lxt", "ESPA\xC3\xB1OL"},
      {"\x01\x1B[7m\x7F", "\x01\x1B[7m\x7F.lxt", "\x01\x1B[7M\x7F"},
      {"en\r\ngl\x1A", "en\r\ngl\x1A.lxt", "EN\r\nGL\x1A"},
      {"eng\tlish", "eng.lxt", "ENG"},
  };
  std::vector<Case> cases;
  for (const Name& n : names) {
    const Compiled compiled = small_compile(n.base, n.source);
    cases.push_back({.name = "langcomp " + testing::PrintToString(n.arg),
                     .program = kLangcomp,
                     .files = {{"vorn.sys", kSystemFile}, {n.source, small_language().source}},
                     .args = {n.arg},
                     .status = 0,
                     .console = banner() + compiled.console,
                     .after = compiled.files});
  }
  const std::map<std::string, std::string> accented = {{"vorn.sys", kSystemFile},
                                                       {"\xC9T\xC9.lxt", "SM1 x\r\n"}};
  cases.push_back({.name = "a byte above 127 is not upper-cased",
                   .program = kLangcomp,
                   .files = accented,
                   .args = {"\xE9t\xE9"},
                   .status = 1,
                   .console = banner() + "Can't find \"\xE9T\xE9.LXT\" input file!\r\n",
                   .after = accented});
  const std::map<std::string, std::string> inputs = {{"vorn.sys", kSystemFile}, {"english.lxt", "SM1 x\r\n"}};
  cases.push_back({.name = "an empty name",
                   .program = kLangcomp,
                   .files = inputs,
                   .args = {""},
                   .status = 1,
                   .console = banner() + "Can't find \".LXT\" input file!\r\n",
                   .after = inputs});
  cases.push_back({.name = "a name of delimiters only",
                   .program = kLangcomp,
                   .files = inputs,
                   .args = {"+, \t"},
                   .status = 1,
                   .console = banner() + "Can't find \".LXT\" input file!\r\n",
                   .after = inputs});
  const std::map<std::string, std::string> odd_c = {{"\x01\xFF\x7F\x1B.c", kCSource}};
  cases.push_back({.name = "siglist of a name with control and high bytes",
                   .program = kSiglist,
                   .files = odd_c,
                   .args = {"\x01\xFF\x7F\x1B.c"},
                   .status = 0,
                   .console = kCListing,
                   .after = odd_c});
  cases.push_back({"siglist of such a name that is not there",
                   kSiglist,
                   odd_c,
                   {"\x1B[2J\xFF"},
                   1,
                   kUsage,
                   odd_c,
                   "siglist: cannot open \"\\x1B[2J\xFF\": No such file or directory\n"});
  for (const Case& c : cases) expect_case(c);
}

// A zero byte ends the text of its line, as it ends every text: the rest of
// the line is not read, and a line that begins with one is blank.
TEST_F(BadInput, ZeroBytesInsideLines) {
  const std::string source =
      "SM1 ab\0cd\r\n"        // the string ends at the zero byte
      "\0SM2 lost\r\n"        // a blank line
      "SM3 \"q \0 r\"\r\n"    // a quoted string cut before its closing quote
      "S\0M4 x\r\n"           // the first token is S alone: ID 0, empty string
      "CM1 \0\r\n"            // the empty string
      "CM2 \\\0x\r\n"         // a backslash at the end stores nothing
      "NM5 tail\0\0\0\r\n"s;  // both tables
  const Plan plan = plan_of(
      source, {{'S', 1, "ab"}, {'S', 3, "q "}, {'S', 0, ""}, {'C', 1, ""}, {'C', 2, ""}, {'N', 5, "tail"}});
  support::Sandbox dir;
  dir.put_system_file();
  dir.write("english.lxt", source);
  const auto r = run_in(dir.path(), kLangcomp, {"english"});
  EXPECT_EQ(check_compile(plan, {plan.s.file.size(), plan.c.file.size(), std::string::npos}, r, dir.path()),
            "");
}

// A single line of 10 MB is read in pieces of 255 characters, each judged as
// a line of its own; both passes read it all.
TEST_F(BadInput, SingleLineOf10MB) {
  const size_t k10m = 10 << 20;
  const std::string x_line = "SM1 " + std::string(k10m, 'x') + "\r\nCM2 tail\r\n";
  // Every piece of a line of n alone is an N line of ID 0 without a string.
  const std::vector<Entry> n_entries((k10m + 254) / 255, Entry{'N', 0, ""});
  const Plan plans[] = {
      plan_of(x_line, {{'S', 1, std::string(251, 'x')}, {'C', 2, "tail"}}),
      plan_of(std::string(k10m, 'n'), n_entries),
  };
  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.source.substr(0, 8));
    support::Sandbox dir;
    dir.put_system_file();
    dir.write("english.lxt", plan.source);
    const auto r = run_in(dir.path(), kLangcomp, {"english"});
    EXPECT_EQ(check_compile(plan, {plan.s.file.size(), plan.c.file.size(), std::string::npos}, r, dir.path()),
              "");
  }
  const std::string c_line = "/* one line */ " + std::string(k10m, 'a');
  expect_case({.name = "siglist of one 10 MB head",
               .program = kSiglist,
               .files = {{"prog.c", c_line}},
               .args = {"prog.c"},
               .status = 0,
               .console = std::string(k10m, 'a') + "\r\n\r\n",
               .after = {{"prog.c", c_line}}});
}

// What any compile must show, whatever its input: status 0 or 2; the banner,
// then the log's text with the console-only lines among it; tables that read
// as sealed with the sizes the console gives, or a pass that says why it gave
// up and leaves its table unsealed; after status 0 both tables sealed and
// sound; no file the run does not name.
std::string check_any_compile(const support::RunResult& r, const std::string& dir,
                              const std::string& source) {
  if (r.timed_out) return "timed out";
  if (r.status != 0 && r.status != 2) return "status " + std::to_string(r.status);
  if (r.out.compare(0, banner().size(), banner()) != 0) return "no banner";
  std::string shown = r.out.substr(banner().size());
  const std::string log_text = support::report_log_of(shown);
  std::map<std::string, std::string> files = listing(dir);
  std::string why = difference("log", files["ENGLISH.LOG"], log_text);
  for (const auto& [name, bytes] : files) {
    if (name != "vorn.sys" && name != "english.lxt" && name != "ENGLISH.LOG" && name != "ENGLISH.SLN" &&
        name != "ENGLISH.CLN")
      why += "unexpected file " + testing::PrintToString(name) + "\n";
  }
  if (files["english.lxt"] != source || files["vorn.sys"] != kSystemFile) why += "an input changed\n";
  const bool gave_up = shown.find("\r\nI give up!\r\n") != std::string::npos;
  if (gave_up != (r.status == 2))
    why += "status " + std::to_string(r.status) + " does not go with the report\n";
  // Status 0 vouches for both tables: each must be there, sealed and sound.
  for (const char* name : {"ENGLISH.SLN", "ENGLISH.CLN"}) {
    if (r.status != 0) break;
    const auto it = files.find(name);
    const std::string fault = it == files.end() ? "missing" : table_fault(it->second);
    if (!fault.empty()) why += std::string(name) + " after status 0: " + fault + "\n";
  }
  for (const char letter : {'S', 'C'}) {
    const std::string name = std::string("ENGLISH.") + letter + "LN";
    if (files.count(name) == 0) continue;
    const std::string& f = files[name];
    if (!table_fault(f).empty()) continue;  // a failed pass: checked by the status test above
    const support::TableReading table = support::read_table(f);
    const std::string sizes =
        support::report_sizes(letter, static_cast<uint32_t>(table.block.size()), table.highest).console;
    if (shown.find(sizes) == std::string::npos) why += name + " is not the table the console reports\n";
  }
  return why;
}

// Random lines of language tokens: table letters in both cases, IDs (now and
// then one of 1000 or more), quoted and bare strings with escapes, and every
// kind of odd byte, zero bytes, CR, 0x8D and 0x1A among them.
std::string random_language(uint32_t seed) {
  std::mt19937 rng(seed);
  const char* const heads[] = {"SM", "CM", "NM", "sm", "cM", "n", "S", "C", "N", "X", "SM0", ";", ""};
  const std::string odd = "ab \t,\"\\\"\\\\01789\x01\x0D\x1A\x7F\x8D\xA0\xE9\xFF"s + '\0';
  std::string text;
  for (int line = 0; line < 800; ++line) {
    text += std::string(rng() % 3, ",\t "[rng() % 3]) + heads[rng() % 13];
    text += std::to_string(rng() % 2000 == 0 ? 1000 + rng() % 70000 : rng() % 1000) + " ";
    if (rng() % 2 == 0) text += '"';
    for (size_t i = 0, n = rng() % 90; i < n; ++i) text += odd[rng() % odd.size()];
    text += rng() % 4 == 0 ? "\n" : "\r\n";
  }
  return text;
}

TEST_F(BadInput, RandomLanguageSources) {
  std::set<int> statuses;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const std::string sources[] = {random_bytes(seed, 256 << 10), random_language(seed)};
    for (const std::string& source : sources) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (&source == &sources[0] ? ", bytes" : ", tokens"));
      support::Sandbox dir;
      dir.put_system_file();
      dir.write("english.lxt", source);
      const auto r = run_in(dir.path(), kLangcomp, {"english"});
      EXPECT_EQ(check_any_compile(r, dir.path(), source), "");
      statuses.insert(r.status);
    }
  }
  EXPECT_EQ(statuses, (std::set<int>{0, 2})) << "the sources should give both endings";
}

// Random binary as a C source, with Ctrl-Z left out so that the scan reads it
// all, and once as it comes (the first Ctrl-Z ends the scan).
TEST_F(BadInput, RandomCSources) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::string bytes = random_bytes(seed, 1 << 20);
    if (seed > 1) std::replace(bytes.begin(), bytes.end(), '\x1A', ' ');
    expect_case({.name = "seed " + std::to_string(seed),
                 .program = kSiglist,
                 .files = {{"prog.c", bytes}},
                 .args = {"prog.c"},
                 .status = 0,
                 .console = support::model_listing(bytes),
                 .after = {{"prog.c", bytes}}});
  }
}

// Every run here has a timeout, so a run that hangs fails instead of stalling
// the suite: the helper must kill such a child and say so, with or without a
// file-size limit (which sends its output through a pipe).
TEST(RunTimeout, KillsAHungChildAndSaysSo) {
  if (!support::file_exists("/bin/sleep")) GTEST_SKIP() << "no /bin/sleep here";
  for (const int64_t limit : {int64_t{-1}, int64_t{1000}}) {
    SCOPED_TRACE(limit);
    support::RunOptions options;
    options.file_size_limit = limit;
    options.timeout_seconds = 1;
    const auto r = support::run("/bin/sleep", {"30"}, options);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, 128 + 9);
  }
}

}  // namespace
