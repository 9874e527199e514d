// End to end: the built compiler runs in a fresh directory; console, exit
// status, log and both table files are compared byte for byte, and the CRC
// of every table file is checked independently.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "reset.h"
#include "support.h"

namespace {

using support::crlf;

const std::string kIdentity = LANGCOMP_IDENTITY;
const std::string kBanner = support::report_banner(kIdentity);
constexpr uint32_t kDefaultCapacity = LANGCOMP_WORK_AREA_BYTES - 2000;

// ---- The expected output, piece by piece ------------------------------------

using Out = support::Report;
using Str = support::TableString;
const auto console_only = support::report_console;
const auto creating = support::report_creating;
const auto sizes = support::report_sizes;
const auto unused = support::report_unused;
const auto give_up = support::report_give_up;
const auto totals = support::report_totals;

Out head(const std::string& base, uint32_t capacity = kDefaultCapacity) {
  return support::report_head(base, capacity);
}

// A table file as a reader sees it, built from the layout: strings in block
// order; an ID's entry leads to its last string. `stored` false is a string
// that did not fit: its ID is entered at the end of the block.
std::string table_file(const std::vector<Str>& strings, bool sealed = true) {
  return support::table_file(strings, kIdentity, sealed);
}

// ---- The runs -----------------------------------------------------------------

class Langcomp : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    write("vorn.sys", std::string("\x0C\x00", 2));
  }

  void write(const std::string& name, const std::string& bytes) { box_->write(name, bytes); }
  std::string read(const std::string& name) const { return box_->read(name); }
  bool exists(const std::string& name) const { return support::file_exists(box_->file(name)); }
  void mkdir(const std::string& name) { std::filesystem::create_directories(box_->file(name)); }

  support::RunResult run(const std::vector<std::string>& args, const std::string& program = LANGCOMP_PATH,
                         const std::string& cwd = "", int64_t file_size_limit = -1) {
    support::RunOptions options;
    if (!cwd.empty()) options.cwd = box_->file(cwd);
    options.file_size_limit = file_size_limit;
    return box_->run(program, args, options);
  }

  // Status, console and log of a run that got as far as its log.
  void expect_run(const support::RunResult& r, int status, const Out& out,
                  const std::string& log = "ENGLISH.LOG", const std::string& err = "") {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, kBanner + out.console);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(read(log), out.log);
  }
  // A run that failed left the older pair as it was, and nothing beside it.
  void write_older_pair() {
    write("ENGLISH.SLN", kOlderSln);
    write("ENGLISH.CLN", kOlderCln);
  }
  void expect_older_pair() const {
    EXPECT_EQ(read("ENGLISH.SLN"), kOlderSln);
    EXPECT_EQ(read("ENGLISH.CLN"), kOlderCln);
    expect_only({"vorn.sys", "english.lxt", "ENGLISH.LOG", "ENGLISH.SLN", "ENGLISH.CLN"});
  }
  static constexpr const char* kOlderSln = "an older S table";
  static constexpr const char* kOlderCln = "an older C table";
  static constexpr const char* kKept = "langcomp: the previous ENGLISH.SLN and ENGLISH.CLN were kept\n";
  // A sealed table file: the bytes expected, and a CRC over file and trailer of 0.
  void expect_table(const std::string& name, const std::vector<Str>& strings) {
    SCOPED_TRACE(name);
    const std::string bytes = read(name);
    EXPECT_EQ(bytes, table_file(strings));
    EXPECT_EQ(support::crc16_xmodem(bytes), 0);
  }
  // Nothing but what the test put there: a fatal stop touched no file.
  void expect_only(std::vector<std::string> names) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(box_->path()))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
  }

  // Rows of a table that need a directory of their own start one with fresh_dir().
  void fresh_dir() { box_ = std::make_unique<support::Sandbox>(); }
  std::unique_ptr<support::Sandbox> box_ = std::make_unique<support::Sandbox>();
};

// A source of one table's lines, as "SM<id> <text>" (text without delimiters).
std::string source_of(char letter, const std::vector<Str>& strings) {
  std::string text;
  for (const Str& s : strings)
    text += std::string(1, letter) + "M" + std::to_string(s.id) + " " + s.text + "\r\n";
  return text;
}
// `count` bare strings of `length` letters, IDs 0 to count - 1.
std::vector<Str> long_strings(int count, size_t length, bool vary_letters) {
  std::vector<Str> strings(static_cast<size_t>(count), Str{0, ""});
  for (size_t id = 0; id < strings.size(); ++id) {
    strings[id].id = static_cast<int>(id);
    strings[id].text.assign(length, vary_letters ? static_cast<char>('a' + id % 26) : 'n');
  }
  return strings;
}
uint32_t size_of(const std::vector<Str>& strings) {
  uint32_t size = 0;
  for (const Str& s : strings) size += s.stored ? static_cast<uint32_t>(s.text.size()) + 1 : 0;
  return size;
}

const std::string kSmallSource = "SM1 one\r\nCM1 uno\r\n";
const std::vector<Str> kSmallS{{1, "one"}};
const std::vector<Str> kSmallC{{1, "uno"}};
Out small_run(const std::string& base) {
  return head(base) + creating(base + ".SLN") + sizes('S', 4, 1) + creating(base + ".CLN") +
         sizes('C', 4, 1) + totals(8, 2);
}

TEST_F(Langcomp, BannerAndNoArgument) {
  const auto r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "You have to specify a language filename\r\n");
  EXPECT_EQ(r.err, "langcomp: no language name given (usage: langcomp NAME; langcomp --help tells more)\n");
  expect_only({"vorn.sys"});
}

// The whole report of a run, and both tables, for a source that uses every
// form of line: comments, blank and foreign lines, lower case, quoted and bare
// strings, escapes, a repeated ID, an ID without a string, an empty string.
TEST_F(Langcomp, CompilesBothTables) {
  write("english.lxt", support::data_file("langcomp/syntax.lxt"));
  const auto r = run({"english"});
  const std::string log = crlf(
      "Log File:               ENGLISH.LOG\n"
      "Input File:             ENGLISH.LXT\n"
      "Maximum String Size:      63,533\n"
      "Maximum Table Elements:    1,000\n"
      "\n"
      "Unused stringIDs:\n"
      "SM6    \n"
      "SM Table String Size:        107\n"
      "Highest Element:           SM007\n"
      "\n"
      "CM Table String Size:         48\n"
      "Highest Element:           CM003\n"
      "\n"
      "Total String Size:           155\n"
      "Total String Elements:        10\n");
  const std::string console = crlf(
      "Log File:               ENGLISH.LOG\n"
      "Input File:             ENGLISH.LXT\n"
      "Maximum String Size:      63,533\n"
      "Maximum Table Elements:    1,000\n"
      "\n"
      "Creating output file: \"ENGLISH.SLN\"\n"
      "Unused stringIDs:\n"
      "SM6    \n"
      "SM Table String Size:        107\n"
      "Highest Element:           SM007\n"
      "\n"
      "Creating output file: \"ENGLISH.CLN\"\n"
      "CM Table String Size:         48\n"
      "Highest Element:           CM003\n"
      "\n"
      "Total String Size:           155\n"
      "Total String Elements:        10\n");
  ASSERT_EQ(kDefaultCapacity, 63533u) << "the golden log head is for the default work area";
  expect_run(r, 0, {console, log});
  expect_table("ENGLISH.SLN", {{1, "Welcome to the board, %s!\n"},
                               {2, "bare-word"},
                               {4, "Tab\there, \"quoted\", one \\ and octal AB"},
                               {3, "Yes"},
                               {4, "the later string of SM4"},
                               {7, ""},
                               {5, "5"}});
  expect_table("ENGLISH.CLN", {{1, "Are you sure (Y/n)? "}, {3, "Yes"}, {2, "comma, then the string"}});
}

// A line of 300 characters is read as 255 and then the 45 behind them, which
// count as a line of their own.
TEST_F(Langcomp, LongLineIsReadInTwo) {
  const std::string rest = "SM8 tail" + std::string(37, 'y');
  write("english.lxt", "SM9 " + std::string(251, 'x') + rest + "\r\n");
  const std::vector<Str> strings{{9, std::string(251, 'x')}, {8, rest.substr(4)}};
  expect_run(run({"english"}), 0,
             head("ENGLISH") + creating("ENGLISH.SLN") + unused('S', {1, 2, 3, 4, 5, 6, 7}) +
                 sizes('S', size_of(strings), 9) + creating("ENGLISH.CLN") + sizes('C', 0, 0) +
                 totals(size_of(strings), 2));
  expect_table("ENGLISH.SLN", strings);
  expect_table("ENGLISH.CLN", {});
}

TEST_F(Langcomp, SystemFileVersionBytes) {
  const std::string wrong = "Wrong Vorn/VornNet version!\r\n";
  struct Row {
    const char* name;
    bool present = true;  // false: no vorn.sys at all
    std::string bytes{};
    std::string stop{};  // "": accepted
    std::string err{};   // what standard error says of it, after "langcomp: "
  } const rows[] = {
      {.name = "12 and 0", .bytes = std::string("\x0C\x00", 2)},
      {.name = "11 and 21, longer than the bytes read", .bytes = "\x0B\x15" + std::string(5000, '\x55')},
      {.name = "12 alone", .bytes = "\x0C"},
      {.name = "11 and 20",
       .bytes = "\x0B\x14",
       .stop = wrong,
       .err = "vorn.sys starts 11 20; accepted: byte 0 is 12 or byte 1 is 21"},
      {.name = "7 and 3, and more",
       .bytes = "\x07\x03\x0C\x15",
       .stop = wrong,
       .err = "vorn.sys starts 07 03; accepted: byte 0 is 12 or byte 1 is 21"},
      {.name = "11 alone",
       .bytes = "\x0B",
       .stop = wrong,
       .err = "vorn.sys holds one byte, 11; accepted: byte 0 is 12 or byte 1 is 21"},
      {.name = "empty",
       .bytes = "",
       .stop = wrong,
       .err = "vorn.sys is empty; accepted: byte 0 is 12 or byte 1 is 21"},
      {.name = "missing",
       .present = false,
       .stop = "The Vorn system file \"VORN.SYS\" is missing!\r\n",
       .err = "cannot open \"vorn.sys\": No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fresh_dir();
    write("english.lxt", kSmallSource);
    if (row.present) write("vorn.sys", row.bytes);
    const auto r = run({"english"});
    if (row.stop.empty()) {
      expect_run(r, 0, small_run("ENGLISH"));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, kBanner + row.stop);
      EXPECT_EQ(r.err, "langcomp: " + row.err + "\n");
      if (row.present) {
        expect_only({"vorn.sys", "english.lxt"});
      } else {
        expect_only({"english.lxt"});
      }
    }
  }
}

TEST_F(Langcomp, MissingSourceLeavesAnOlderLog) {
  write("ENGLISH.LOG", "an older log");
  const auto r = run({"english.lxt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Can't find \"ENGLISH.LXT\" input file!\r\n");
  EXPECT_EQ(r.err, "langcomp: cannot open \"ENGLISH.LXT\": No such file or directory\n");
  EXPECT_EQ(read("ENGLISH.LOG"), "an older log");

  const auto dotted = run({".old"});
  EXPECT_EQ(dotted.out, kBanner + "Can't find \".LXT\" input file!\r\n");
  expect_only({"vorn.sys", "ENGLISH.LOG"});
}

// The system file is looked for before the source, and the memory before the
// command line's language name.
TEST_F(Langcomp, StopsAreCheckedSystemFileFirstMemoryBeforeTheName) {
  std::filesystem::remove(box_->file("vorn.sys"));
  const auto r = run({"english"});  // neither the system file nor the source is there
  EXPECT_EQ(r.out, kBanner + "The Vorn system file \"VORN.SYS\" is missing!\r\n");
  const auto small = run({}, LANGCOMP_W19999_PATH);  // too little memory and no name
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(small.out, kBanner + "Not enough memory to run!\r\n");
  expect_only({});
}

// The name rules: the base name ends at a delimiter of the command line's set
// and is cut at the first dot of its file-name part; files go beside the source.
TEST_F(Langcomp, LanguageNames) {
  struct Row {
    std::vector<std::string> args;
    std::string cwd;      // run from here ("" is the test directory)
    std::string source;   // the source file on disk
    std::string base;     // the base name the reports show
    std::string outputs;  // where NAME.SLN and friends land, relative to the test directory
  } const rows[] = {
      {{"english.lxt"}, "", "english.lxt", "ENGLISH", "ENGLISH"},
      {{"lang.old.lxt"}, "", "lang.lxt", "LANG", "LANG"},
      {{"ENGLISH,X"}, "", "english.lxt", "ENGLISH", "ENGLISH"},
      {{"ENGLISH+X"}, "", "english.lxt", "ENGLISH", "ENGLISH"},
      {{"english", "second", "third"}, "", "english.lxt", "ENGLISH", "ENGLISH"},
      {{".lxt"}, "", ".lxt", "", ""},
      {{"./english"}, "", "english.lxt", "./ENGLISH", "ENGLISH"},
      {{"../x/english.lxt"}, "y", "x/english.lxt", "../X/ENGLISH", "x/ENGLISH"},
      {{"langs.v2/english.lxt"}, "", "langs.v2/english.lxt", "LANGS.V2/ENGLISH", "langs.v2/ENGLISH"},
      {{"langs/.lxt"}, "", "langs/.lxt", "LANGS/", "langs/"},
      {{"sub\\english"}, "", "sub/english.lxt", "SUB\\ENGLISH", "sub/ENGLISH"},
      {{"pt-br"}, "", "pt-br.lxt", "PT-BR", "PT-BR"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    fresh_dir();
    write(row.source, kSmallSource);
    if (!row.cwd.empty()) mkdir(row.cwd);
    write((row.cwd.empty() ? "" : row.cwd + "/") + "vorn.sys", std::string("\x0C\x00", 2));
    const auto r = run(row.args, LANGCOMP_PATH, row.cwd);
    expect_run(r, 0, small_run(row.base), row.outputs + ".LOG");
    expect_table(row.outputs + ".SLN", kSmallS);
    expect_table(row.outputs + ".CLN", kSmallC);
  }
}

TEST_F(Langcomp, NamesThatDoNotFitStopBeforeAnyFile) {
  const std::string too_long_token = "The language filename is longer than 79 characters!\r\n";
  const std::string too_long_base =
      "The language name without its extension is longer than 75 characters!\r\n";
  struct Row {
    std::string arg;
    const std::string* stop;
  } const rows[] = {
      {std::string(80, 'a'), &too_long_token},  {std::string(76, 'a') + ".lxt", &too_long_token},
      {std::string(76, 'a'), &too_long_base},   {"d/" + std::string(74, 'a'), &too_long_base},
      {std::string(75, 'a') + ".lxt", nullptr},  // 79 characters, base name of 75: fits
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arg);
    fresh_dir();
    write("vorn.sys", std::string("\x0C\x00", 2));
    const std::string source = std::string(75, 'a') + ".lxt";
    write(source, kSmallSource);
    const auto r = run({row.arg});
    if (row.stop != nullptr) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, kBanner + *row.stop);
      EXPECT_EQ(r.err,
                row.stop == &too_long_token
                    ? "langcomp: the language name holds more than 79 characters, its directory included\n"
                    : "langcomp: the language name without its extension holds more than 75 characters, its "
                      "directory included\n");
      expect_only({"vorn.sys", source});
    } else {
      const std::string base(75, 'A');
      expect_run(r, 0, small_run(base), base + ".LOG");
      expect_table(base + ".SLN", kSmallS);
    }
  }
}

TEST_F(Langcomp, LogThatCannotBeCreated) {
  write("english.lxt", kSmallSource);
  mkdir("ENGLISH.LOG");
  const auto r = run({"english"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + small_run("ENGLISH").console);
  EXPECT_EQ(r.err,
            "langcomp: cannot create \"ENGLISH.LOG\": Is a directory; the report went to the console only\n");
  expect_table("ENGLISH.SLN", kSmallS);
  expect_table("ENGLISH.CLN", kSmallC);
}

// The run stops with status 1, and the log keeps every log line shown.
// A table that cannot be made stops the run: the reason on standard error,
// and the S table compiled before it is not put in place alone.
TEST_F(Langcomp, OutputThatCannotBeCreated) {
  write("english.lxt", kSmallSource);
  mkdir("ENGLISH.SLN");
  expect_run(run({"english"}), 1,
             head("ENGLISH") + creating("ENGLISH.SLN") + console_only("File creation error!\n"),
             "ENGLISH.LOG",
             "langcomp: cannot create \"ENGLISH.SLN\" (nor a file beside it to write it in): Is a directory\n"
             "langcomp: no ENGLISH.SLN or ENGLISH.CLN was written\n");

  std::filesystem::remove(box_->file("ENGLISH.SLN"));
  mkdir("ENGLISH.CLN");
  write("ENGLISH.SLN", kOlderSln);
  expect_run(run({"english"}), 1,
             head("ENGLISH") + creating("ENGLISH.SLN") + sizes('S', 4, 1) + creating("ENGLISH.CLN") +
                 console_only("File creation error!\n"),
             "ENGLISH.LOG",
             "langcomp: cannot create \"ENGLISH.CLN\" (nor a file beside it to write it in): Is a directory\n"
             "langcomp: the previous ENGLISH.SLN was kept; no ENGLISH.CLN was written\n");
  EXPECT_EQ(read("ENGLISH.SLN"), kOlderSln);
  expect_only({"vorn.sys", "english.lxt", "ENGLISH.LOG", "ENGLISH.SLN", "ENGLISH.CLN"});
}

TEST_F(Langcomp, UnusedIdReport) {
  struct Row {
    const char* name;
    std::vector<Str> strings;
    std::vector<int> unused;
    int highest;
  } const rows[] = {
      {"1 to 9 missing, then 10", {{0, "zero"}, {10, "ten"}}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
      {"exactly 8", {{9, "nine"}}, {1, 2, 3, 4, 5, 6, 7, 8}, 9},
      {"first string at 7", {{7, "seven"}}, {1, 2, 3, 4, 5, 6}, 7},
      {"none missing", {{1, "one"}, {0, "zero"}}, {}, 1},
      {"two lines and a bit",
       {{20, "t"}, {3, "a"}},
       {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write("english.lxt", source_of('S', row.strings));
    const auto r = run({"english"});
    const uint32_t size = size_of(row.strings);
    expect_run(r, 0,
               head("ENGLISH") + creating("ENGLISH.SLN") +
                   (row.unused.empty() ? Out{} : unused('S', row.unused)) + sizes('S', size, row.highest) +
                   creating("ENGLISH.CLN") + sizes('C', 0, 0) +
                   totals(size, static_cast<uint32_t>(row.strings.size())));
    expect_table("ENGLISH.SLN", row.strings);
    expect_table("ENGLISH.CLN", {});
  }
}

// An ID of 1000 or more stops the pass that takes its line, whatever its
// digits; standard error names the line and the ID, and the older pair of
// tables stays as it was.
TEST_F(Langcomp, IdOutOfRange) {
  const Out out_of_range = give_up("OOPS -- A numerator is out of range!");
  struct Row {
    const char* name;
    std::string line_and_id;  // FILE:LINE: ID on standard error
    std::string source;
    Out report;  // after the log head
    uint32_t total_size = 0, total_elements = 0;
  } const rows[] = {
      {.name = "SM1000 stops the S pass",
       .line_and_id = "ENGLISH.LXT:2: SM1000",
       .source = "SM2 two\r\nSM1000 big\r\nSM3 three\r\nCM1 c\r\n",
       .report = creating("ENGLISH.SLN") + out_of_range + unused('S', {1}),
       .total_size = 4,
       .total_elements = 1},
      {.name = "CM1000 stops the C pass only",
       .line_and_id = "ENGLISH.LXT:3: CM1000",
       .source = "SM1 one\r\nCM2 c\r\nCM1000 big\r\nCM3 x\r\n",
       .report = creating("ENGLISH.SLN") + sizes('S', 4, 1) + creating("ENGLISH.CLN") + out_of_range +
                 unused('C', {1}),
       .total_size = 6,
       .total_elements = 2},
      {.name = "a token with an escape sequence is named safely",
       .line_and_id = "ENGLISH.LXT:1: SM1000?]0;x?",
       .source = "SM1000\x1B]0;x\a wraps\r\n",
       .report = creating("ENGLISH.SLN") + out_of_range},
      {.name = "SM65537 does not wrap to 1",
       .line_and_id = "ENGLISH.LXT:1: SM65537",
       .source = "SM65537 wraps\r\n",
       .report = creating("ENGLISH.SLN") + out_of_range},
      {.name = "SM4294967296 does not wrap to 0",
       .line_and_id = "ENGLISH.LXT:1: SM4294967296",
       .source = "SM4294967296 wraps\r\n",
       .report = creating("ENGLISH.SLN") + out_of_range},
      {.name = "leading zeros count for nothing",
       .line_and_id = "ENGLISH.LXT:2: SM01000",
       .source = "SM000999 last\r\nSM01000 big\r\n",
       .report = creating("ENGLISH.SLN") + out_of_range +
                 unused('S',
                        [] {
                          std::vector<int> ids;
                          for (int i = 1; i < 999; ++i) ids.push_back(i);
                          return ids;
                        }()),
       .total_size = 5,
       .total_elements = 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fresh_dir();
    write("vorn.sys", std::string("\x0C\x00", 2));
    write("english.lxt", row.source);
    write_older_pair();
    expect_run(
        run({"english"}), 2, head("ENGLISH") + row.report + totals(row.total_size, row.total_elements),
        "ENGLISH.LOG",
        "langcomp: " + row.line_and_id +
            ": the string ID is out of range (0 to 999); \"langtool check ENGLISH.LXT\" lists every such "
            "line\n" +
            kKept);
    expect_older_pair();
  }
}

// With a work area of 20000 bytes the string area holds 18000: exactly full
// is accepted, one byte more stops the pass with the ID entered.
TEST_F(Langcomp, StringAreaFull) {
  std::vector<Str> strings = long_strings(72, 249, true);
  write("english.lxt", source_of('S', strings));
  expect_run(run({"english"}, LANGCOMP_W20000_PATH), 0,
             head("ENGLISH", 18000) + creating("ENGLISH.SLN") + sizes('S', 18000, 71) +
                 creating("ENGLISH.CLN") + sizes('C', 0, 0) + totals(18000, 72));
  expect_table("ENGLISH.SLN", strings);

  strings.back().text += 'z';
  strings.back().stored = false;
  write("english.lxt",
        "; the last string is one byte too long\r\n" + source_of('S', strings) + "SM72 never read\r\n");
  write_older_pair();
  expect_run(
      run({"english"}, LANGCOMP_W20000_PATH), 2,
      head("ENGLISH", 18000) + creating("ENGLISH.SLN") +
          give_up("OOPS -- Total size of text strings is too large!") + totals(17750, 72),
      "ENGLISH.LOG",
      "langcomp: ENGLISH.LXT:73: SM71: its 251 bytes do not fit: 17,750 of the string area's 18,000 are "
      "taken; \"langtool check ENGLISH.LXT\" shows what the strings take\n" +
          std::string(kKept));
  expect_older_pair();
}

TEST_F(Langcomp, WorkAreaBelowTheMinimum) {
  write("english.lxt", kSmallSource);
  const auto r = run({"english"}, LANGCOMP_W19999_PATH);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Not enough memory to run!\r\n");
  EXPECT_EQ(r.err, "langcomp: the work area is 19,999 bytes; a run needs at least 20,000\n");
  expect_only({"vorn.sys", "english.lxt"});
}

// N lines go into both tables, so the totals pass 65535 and print in full.
TEST_F(Langcomp, TotalsAbove65535) {
  const std::vector<Str> strings = long_strings(200, 249, false);
  write("english.lxt", source_of('N', strings));
  expect_run(run({"english"}), 0,
             head("ENGLISH") + creating("ENGLISH.SLN") + sizes('S', 50000, 199) + creating("ENGLISH.CLN") +
                 sizes('C', 50000, 199) + totals(100000, 400));
  expect_table("ENGLISH.SLN", strings);
  expect_table("ENGLISH.CLN", strings);
}

// A real full disk: every file of the run may grow to `limit` bytes only. A
// table cut anywhere is reported and never put in place: the older pair
// stays, and the log keeps what fitted, which standard error says.
TEST_F(Langcomp, DiskFull) {
  std::vector<Str> big;  // NAME.SLN: 256 + 202 + 1000 + 2 = 1460 bytes
  for (int id = 0; id < 100; ++id)
    big.push_back({id, "string-" + std::string(1, static_cast<char>('a' + id % 26)) + "!"});
  const std::vector<Str> small{{1, "c"}};  // NAME.CLN: 256 + 6 + 2 + 2 = 266 bytes
  write("english.lxt", source_of('S', big) + source_of('C', small));
  const Out start = head("ENGLISH") + creating("ENGLISH.SLN");
  const Out full = give_up("OOPS -- Disk full!");
  const std::string cut_log = "langcomp: cannot write \"ENGLISH.LOG\": " + support::kFileTooLarge +
                              "; the log is cut short, the report is whole on "
                              "the console only\n";
  struct Row {
    const char* name;
    int64_t limit;
    Out report;
    std::string cause;  // what standard error says first
  } const rows[] = {
      {"nothing fits", 0, start + full + totals(1000, 100),
       "cannot write \"ENGLISH.SLN\": " + support::kFileTooLarge},
      {"inside the header", 100, start + full + totals(1000, 100),
       "cannot write \"ENGLISH.SLN\": " + support::kFileTooLarge},
      {"inside the offset table", 300, start + full + totals(1000, 100),
       "cannot write \"ENGLISH.SLN\": " + support::kFileTooLarge},
      {"inside the string block", 800, start + full + totals(1000, 100),
       "cannot write \"ENGLISH.SLN\": " + support::kFileTooLarge},
      {"the trailer's high byte", 1458, start + sizes('S', 1000, 99) + full + totals(1000, 100),
       "cannot write \"ENGLISH.SLN\": " + support::kFileTooLarge},
      {"the trailer's low byte", 1459, start + sizes('S', 1000, 99) + full + totals(1000, 100),
       "cannot write \"ENGLISH.SLN\": " + support::kFileTooLarge},
  };
  ASSERT_EQ(table_file(big).size(), 1460u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(box_->file("ENGLISH.LOG"));
    write_older_pair();
    const auto r = run({"english"}, LANGCOMP_PATH, "", row.limit);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kBanner + row.report.console);
    const std::string log = row.report.log.substr(0, static_cast<size_t>(row.limit));
    EXPECT_EQ(read("ENGLISH.LOG"), log);
    EXPECT_EQ(r.err,
              "langcomp: " + row.cause + "\n" + (log.size() < row.report.log.size() ? cut_log : "") + kKept);
    expect_older_pair();
  }

  // Room for the small table but not the big one: the S pass seals, the C
  // pass fails, and the sealed S table is not put in place alone.
  write("english.lxt", source_of('S', small) + source_of('C', big));
  write_older_pair();
  const auto r = run({"english"}, LANGCOMP_PATH, "", 1000);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + (head("ENGLISH") + creating("ENGLISH.SLN") + sizes('S', 2, 1) +
                              creating("ENGLISH.CLN") + full + totals(1002, 101))
                                 .console);
  EXPECT_EQ(r.err,
            "langcomp: cannot write \"ENGLISH.CLN\": " + support::kFileTooLarge + "\n" + std::string(kKept));
  expect_older_pair();
}

// The example that ships with the compiler compiles cleanly.
TEST_F(Langcomp, BundledExample) {
  write("english.lxt", support::read_file(std::string(LANGCOMP_EXAMPLES) + "/english.lxt"));
  write("vorn.sys", support::read_file(std::string(LANGCOMP_EXAMPLES) + "/vorn.sys"));
  const auto r = run({"english"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("OOPS"), std::string::npos);
  EXPECT_NE(r.out.find("Unused stringIDs:"), std::string::npos);
  for (const char* name : {"ENGLISH.SLN", "ENGLISH.CLN"}) {
    SCOPED_TRACE(name);
    const std::string bytes = read(name);
    EXPECT_GT(bytes.size(), 262u);
    EXPECT_EQ(support::crc16_xmodem(bytes), 0);
  }
  EXPECT_EQ(read("ENGLISH.LOG"), support::report_log_of(r.out.substr(kBanner.size())));
}

// The bundled example compiles to the golden tables in tests/data/golden,
// byte for byte: a change of the format or of the compiler's layout shows
// here first. They hold the default identity and work area.
TEST_F(Langcomp, BundledExampleGivesTheGoldenTables) {
  if (kIdentity != "Vorn Tools build 1.0" || LANGCOMP_WORK_AREA_BYTES != 65533)
    GTEST_SKIP() << "the golden tables are for the default identity and work area";
  write("english.lxt", support::read_file(std::string(LANGCOMP_EXAMPLES) + "/english.lxt"));
  write("vorn.sys", support::read_file(std::string(LANGCOMP_EXAMPLES) + "/vorn.sys"));
  ASSERT_EQ(run({"english"}).status, 0);
  for (const char* name : {"ENGLISH.SLN", "ENGLISH.CLN"}) {
    SCOPED_TRACE(name);
    const std::string golden = support::data_file(std::string("golden/") + name);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read(name), golden);
  }
}

}  // namespace
