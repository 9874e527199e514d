// Tests of langtool. In process: the layout check on files built here by a
// writer of our own, the string encoder against the compiler's own line
// handling, the choice of the first string's owner, and the dump of one
// table. End to end: the three subcommands run as programs in a fresh
// directory, the compile-dump-compile round trip on random sources, and the
// install of the man pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "compare.h"
#include "crc.h"
#include "dump.h"
#include "file_table.h"
#include "format.h"
#include "os.h"
#include "pass.h"
#include "pool.h"
#include "reset.h"
#include "support.h"
#include "table_image.h"
#include "text.h"
#include "token.h"

namespace {

const std::string kLangtool = LANGTOOL_PATH;
const std::string kLangcomp = LANGCOMP_PATH;
const std::string kSystemFile("\x0C\x00", 2);  // a vorn.sys the compiler accepts

// ---------------------------------------------------------------------------
// A table file writer of our own, laid out as the compiler lays a file out.

struct TableLine {
  uint16_t id;
  std::string text;
};

void put_le16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

std::string header(const std::string& identity = "langtool tests") {
  std::string h = "A table made by the langtool tests.\r\n\x1A";
  h.resize(230, '\0');
  h += identity.substr(0, 22);
  h.resize(252, '\0');
  h += std::string("\x01\x00\x00\x00", 4);
  return h;
}

std::string seal(std::string file) {
  const uint16_t crc = support::crc16_xmodem(file);
  file += static_cast<char>(crc >> 8);
  file += static_cast<char>(crc & 0xFF);
  return file;
}

// The file without its trailer; an ID without a line leads to the block start.
std::string unsealed_table(const std::vector<TableLine>& lines,
                           const std::string& identity = "langtool tests") {
  unsigned highest = 0;
  for (const auto& line : lines) highest = std::max<unsigned>(highest, line.id);
  std::vector<unsigned> position(highest + 1, 0);
  std::string block;
  for (const auto& line : lines) {
    position[line.id] = static_cast<unsigned>(block.size());
    block += line.text + '\0';
  }
  std::string file = header(identity);
  for (unsigned id = 0; id <= highest; ++id) put_le16(file, position[id] + 2 * highest + 4);
  put_le16(file, 0xFFFF);
  return file + block;
}

std::string table(const std::vector<TableLine>& lines, const std::string& identity = "langtool tests") {
  return seal(unsealed_table(lines, identity));
}

// What a table file gives each ID, read independently of the code under test.
struct TableView {
  unsigned highest = 0;
  bool has_block = false;
  std::vector<std::string> strings;  // the string each ID 0..H leads to
};

TableView view_table(const std::string& file) {
  TableView view;
  const auto le16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
  };
  size_t marker = 256;
  while (marker + 2 < file.size() && le16(marker) != 0xFFFF) marker += 2;
  view.highest = static_cast<unsigned>((marker - 256) / 2 - 1);
  view.has_block = marker + 2 < file.size() - 2;
  for (unsigned id = 0; id <= view.highest && view.has_block; ++id) {
    view.strings.push_back(std::string(file.c_str() + 256 + le16(256 + 2 * id)));
  }
  return view;
}

std::span<const uint8_t> bytes_of(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Standard output of an in-process call, through a temporary file.
std::string capture_stdout(const std::function<void()>& call) {
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* sink = std::tmpfile();
  dup2(fileno(sink), 1);
  call();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  std::rewind(sink);
  for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) out += static_cast<char>(c);
  std::fclose(sink);
  return out;
}

class LangtoolUnit : public testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
};

// ---------------------------------------------------------------------------
// The layout check.

using TableCheckTest = LangtoolUnit;

TEST_F(TableCheckTest, PassesTablesLaidOutAsTheCompilerWritesThem) {
  struct Row {
    const char* what;
    std::string file;
    uint16_t highest, strings, block_bytes;
  };
  const Row rows[] = {
      {"no strings: one entry, the marker, the trailer", table({}), 0, 0, 0},
      {"two strings, IDs 0 and 2 without one", table({{1, "Hello"}, {3, "Hi"}}), 3, 2, 9},
      {"ID 0 has a string of its own, not the first", table({{1, "one"}, {0, "zero"}}), 1, 2, 9},
      {"highest ID 999", table({{999, "last"}}), 999, 1, 5},
      {"an ID given twice leaves its first string in the block", table({{2, "a"}, {1, "b"}, {2, "c"}}), 2, 3,
       6},
      {"the empty string", table({{4, ""}}), 4, 1, 1},
      {"an identity of 22 characters has no zero byte", table({{1, "x"}}, std::string(30, 'I')), 1, 1, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(row.file.size() >= 262, true);
    const TableCheck check = table_check(bytes_of(row.file));
    EXPECT_TRUE(check.ok) << check.offset << ": " << check.message.data();
    EXPECT_EQ(check.highest, row.highest);
    EXPECT_EQ(check.strings, row.strings);
    EXPECT_EQ(check.block_bytes, row.block_bytes);
  }
  EXPECT_EQ(table({}).size(), 262u);
}

TEST_F(TableCheckTest, ReportsTheFirstFaultWithItsOffset) {
  // Base: H = 3, entries at 256..263, marker at 264, block "Hello\0Hi\0" at
  // 266..274, trailer at 275.
  const std::string base = unsealed_table({{1, "Hello"}, {3, "Hi"}});
  ASSERT_EQ(base.size(), 275u);
  const auto set16 = [](std::string& f, size_t at, unsigned v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>(v >> 8);
  };
  struct Row {
    const char* what;
    std::function<void(std::string&)> change;
    uint32_t offset;
    const char* words;
  };
  const Row rows[] = {
      {"no 0x1A in the notice area", [](std::string& f) { std::fill(f.begin(), f.begin() + 230, 'n'); }, 0,
       "no end-of-text byte"},
      {"text behind the 0x1A", [](std::string& f) { f[200] = 'x'; }, 200, "follows the notice's end-of-text"},
      {"identity text after its zero fill", [](std::string& f) { f[250] = 'x'; }, 250, "identity field"},
      {"format word 2", [&](std::string& f) { set16(f, 252, 2); }, 252, "format word is 2"},
      {"byte 255 not zero", [](std::string& f) { f[255] = 7; }, 255, "must be zero"},
      {"no entry before the end marker", [&](std::string& f) { set16(f, 256, 0xFFFF); }, 256, "has no entry"},
      {"no end marker", [&](std::string& f) { set16(f, 264, 0x1234); }, 274, "no end marker 0xFFFF between"},
      {"1001 entries",
       [&](std::string& f) {
         f = header();
         for (int id = 0; id <= 1000; ++id) put_le16(f, 2006);
         f += std::string("\xFF\xFFx", 4);
       },
       2256, "behind 1000 entries"},
      {"an early end marker leaves entry 0 in the middle of a string",
       [&](std::string& f) { set16(f, 258, 0xFFFF); }, 256, "middle of a string"},
      {"entry 0 into the offset table", [&](std::string& f) { set16(f, 256, 2); }, 256,
       "outside the string block"},
      {"entry into the offset table", [&](std::string& f) { set16(f, 262, 8); }, 262,
       "outside the string block"},
      {"entry into the trailer", [&](std::string& f) { set16(f, 262, 19); }, 262, "outside the string block"},
      {"entry into a string", [&](std::string& f) { set16(f, 262, 11); }, 262, "middle of a string"},
      {"block not ending in zero", [](std::string& f) { f[274] = '!'; }, 274, "does not end with a zero"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string file = base;
    row.change(file);
    const TableCheck check = table_check(bytes_of(seal(file)));
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.offset, row.offset);
    EXPECT_NE(std::string(check.message.data()).find(row.words), std::string::npos) << check.message.data();
  }
  std::string bad_crc = seal(base);
  bad_crc[276] ^= 1;
  const TableCheck crc = table_check(bytes_of(bad_crc));
  EXPECT_EQ(crc.offset, 275u);
  EXPECT_NE(std::string(crc.message.data()).find("CRC"), std::string::npos);
}

TEST_F(TableCheckTest, SizeLimitsAreFaults) {
  const std::string long_file(kTableMaxBytes + 1, '\0');
  const TableCheck too_long = table_check(bytes_of(long_file));
  EXPECT_FALSE(too_long.ok);
  EXPECT_EQ(too_long.offset, kTableMaxBytes);
  const std::string short_file = table({}).substr(0, 261);
  const TableCheck too_short = table_check(bytes_of(short_file));
  EXPECT_FALSE(too_short.ok);
  EXPECT_EQ(too_short.offset, 261u);
}

// Exact-size copies, so that a sanitizer build sees any read past the data.
TEST_F(TableCheckTest, EveryTruncationFailsWithinTheData) {
  const std::string whole = table({{1, "Hello"}, {2, ""}, {5, "there"}});
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const TableCheck check = table_check(part);
    EXPECT_FALSE(check.ok);
    EXPECT_LE(check.offset, length);
    EXPECT_GT(text_length(check.message.data()), 0);
  }
}

// CRC-16 catches every change of one byte, so no such change may pass.
TEST_F(TableCheckTest, AnyChangedByteIsCaught) {
  const std::string whole = table({{1, "Hello"}, {3, "Hi"}});
  std::mt19937 random(5);
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string changed = whole;
    changed[at] = static_cast<char>(changed[at] ^ static_cast<char>(1 + random() % 255));
    const std::vector<uint8_t> exact(changed.begin(), changed.end());
    EXPECT_FALSE(table_check(exact).ok) << "byte " << at;
  }
}

TEST_F(TableCheckTest, RandomBytesNeverPassAndStayInside) {
  std::mt19937 random(77);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes(random() % 1200);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    if (round % 2 == 1 && bytes.size() >= 262) {  // a plausible header, so the later checks are reached
      const std::string h = header();
      std::copy(h.begin(), h.end(), bytes.begin());
      bytes[256] = static_cast<uint8_t>(4 + 2 * (random() % 20));
      bytes[257] = 0;
    }
    const TableCheck check = table_check(bytes);
    EXPECT_FALSE(check.ok);
    EXPECT_LE(check.offset, bytes.size());
  }
}

// ---------------------------------------------------------------------------
// The string encoder.

using DumpEncodeTest = LangtoolUnit;

TEST_F(DumpEncodeTest, PreferredFormEscapesWhatTheSourceSyntaxWouldChange) {
  struct Row {
    std::string text;
    std::string written;
  };
  const Row rows[] = {
      {"", "\"\""},
      {"plain, with spaces", "\"plain, with spaces\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"ends in \\", "\"ends in \\134\""},  // a backslash pair would keep the closing quote open
      {"\\\\", "\"\\\\\\134\""},
      {"\b\t\n\r", "\"\\b\\t\\n\\r\""},
      {"\x01z", "\"\\1z\""},
      {"\x01"
       "8",
       "\"\\18\""},  // 8 is no octal digit
      {"\x01"
       "5",
       "\"\\1\\65\""},  // 5 would join the run: \15 is CR
      {"\x1b"
       "012",
       "\"\\33\\60\\61\\62\""},       // every following octal digit is escaped in turn
      {"\x1a\x8d", "\"\\32\\215\""},  // dropped by the line reader
      {"\x7f", "\"\\177\""},
      {"\xe9t\xe9 \xff", "\"\xe9t\xe9 \xff\""},  // bytes above 127 pass as they are
      {"100%", "\"100%\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    std::array<char, 64> out{};
    const int32_t n = dump_encode(out, row.text.c_str(), kDumpForms[0]);
    EXPECT_EQ(std::string(out.data()), row.written);
    EXPECT_EQ(n, static_cast<int32_t>(row.written.size()));
  }
}

// The other forms, on a text that needs each of their rules.
TEST_F(DumpEncodeTest, ShorterFormsKeepOnlyTheEscapesTheyNeed) {
  const std::string text =
      "\"a b,\t\x01\n\x1a"
      "7\\";
  const std::string written[] = {
      "\"\\\"a b,\\t\\1\\n\\32\\67\\134\"",
      "\"\\\"a b,\t\x01\\n\\32\\67\\134\"",
      "\"\\\"a b,\t\x01\\n\\32\\67\\\\",
      "\\\"a\\40b\\54\\t\x01\\n\\32\\67\\\\",
  };
  for (size_t form = 0; form < kDumpForms.size(); ++form) {
    SCOPED_TRACE(form);
    std::array<char, 64> out{};
    ASSERT_NE(dump_encode(out, text.c_str(), kDumpForms[form]), kDumpNoFit);
    EXPECT_EQ(std::string(out.data()), written[form]);
  }
}

TEST_F(DumpEncodeTest, TooLongIsRefusedWithoutWritingPastTheBuffer) {
  std::array<char, 32> buffer;
  buffer.fill('#');
  const std::span<char> out(buffer.data(), 16);
  EXPECT_EQ(dump_encode(out, "abcdefghijklm", kDumpForms[0]), 15);  // 15 characters and the terminator
  EXPECT_EQ(dump_encode(out, "abcdefghijklmn", kDumpForms[0]), kDumpNoFit);
  EXPECT_EQ(dump_encode(out, "\x01\x01\x01\x01\x01\x01\x01\x01", kDumpForms[0]), kDumpNoFit);
  EXPECT_TRUE(std::all_of(buffer.begin() + 16, buffer.end(), [](char c) { return c == '#'; }));
}

// A line as the compiler takes it: the line reader's dropped bytes must not
// be there, then the first token, the string and its escapes.
std::string compiler_reads(const std::string& line) {
  EXPECT_EQ(line.find_first_of(std::string("\n\r\x1a\x8d", 4)), std::string::npos) << line;
  EXPECT_LE(line.size(), 255u);
  std::array<char, kLineBytes> text{};
  copy_string_token(text, skip_token(skip_delimiters(line.c_str())));
  decode_escapes(text, text.data());
  return text.data();
}

TEST_F(DumpEncodeTest, EveryFormDecodesBackThroughTheCompilersOwnReading) {
  set_delimiters(" ,\t");
  std::mt19937 random(2024);
  const std::string tricky = "\\\"01234567 ,\t\n\r\x1a\x8d";
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) {
      c = random() % 2 == 0 ? tricky[random() % tricky.size()] : static_cast<char>(1 + random() % 255);
    }
    for (const DumpForm& form : kDumpForms) {
      std::array<char, kDumpLineBytes> out{};
      ASSERT_NE(dump_encode(out, text.c_str(), form), kDumpNoFit);
      const std::string line = "SM7 " + std::string(out.data());
      ASSERT_EQ(compiler_reads(line), text) << testing::PrintToString(line);
    }
  }
}

// ---------------------------------------------------------------------------
// Which ID gets the table's first string.

using FirstOwnerTest = LangtoolUnit;

TEST_F(FirstOwnerTest, PicksTheIdThatStandsBeforeTheSecondString) {
  struct Row {
    const char* what;
    std::vector<uint16_t> entries;  // H + 1 values; the block start is 2H + 4
    int32_t owner;
  };
  const Row rows[] = {
      {"one ID", {4}, 0},
      {"ID 0 unused, 1 first", {8, 8, 10}, 1},
      {"IDs 0 to 6 unused, 7 first, 8 second", {20, 20, 20, 20, 20, 20, 20, 20, 22}, 7},
      {"the highest ID leads there: it owns it", {8, 12, 8}, 2},
      {"a gap after the second string is no owner", {12, 12, 14, 12, 16}, 1},
      {"source out of order: the second string belongs to ID 1", {10, 12, 10, 14}, 0},
      {"no entry leads to the first string", {12, 14, 16, 18}, kDumpNoOwner},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(dump_first_owner(row.entries), row.owner);
  }
}

// ---------------------------------------------------------------------------
// One table's dump, in process.

using DumpTableTest = LangtoolUnit;

TEST_F(DumpTableTest, WritesTheOwnerFirstAndSaysWhereItChose) {
  const std::string file = table({{2, "first"}, {3, "second"}, {1, "old"}, {1, "third"}});
  int status = -1;
  const std::string out = capture_stdout([&] { status = dump_table('C', "X.CLN", bytes_of(file)); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(
      out,
      "\r\n"
      "; CM table from X.CLN: highest ID 3, 4 strings, 23 bytes\r\n"
      "; 2 IDs lead to the table's first string; CM2 is written as its owner, the others get no line and "
      "lead to it again\r\n"
      "; 1 string of the block is reached by no ID and left out\r\n"
      "CM2 \"first\"\r\n"
      "CM3 \"second\"\r\n"
      "CM1 \"third\"\r\n");
}

TEST_F(DumpTableTest, FaultsAndUnwritableStringsAreCommentsAndStatusOne) {
  struct Row {
    const char* what;
    std::string file;
    std::string out;
  };
  const std::string huge(300, 'x');
  std::string truncated = table({{1, "Hello"}});
  truncated.resize(263);
  const Row rows[] = {
      {"truncated file", truncated,
       "\r\n; T.SLN: fault at offset 260: no end marker 0xFFFF between offset 256 and the trailer at offset "
       "261; "
       "no S lines\r\n"},
      {"a string longer than any line", table({{1, "ok"}, {2, huge}}),
       "\r\n; SM table from T.SLN: highest ID 2, 2 strings, 304 bytes\r\n"
       "; 2 IDs lead to the table's first string; SM1 is written as its owner, the others get no line and "
       "lead "
       "to it again\r\nSM1 \"ok\"\r\n"
       "; SM2 is left out: its string (300 bytes) cannot be written within one line\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int status = -1;
    const std::string out = capture_stdout([&] { status = dump_table('S', "T.SLN", bytes_of(row.file)); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, row.out);
  }
}

// A string just within the line limit in a shorter form, and ID 0 written
// without its number when only that fits.
TEST_F(DumpTableTest, LongStringsTakeTheFirstFormThatFits) {
  struct Row {
    uint16_t id;
    std::string text;
    std::string line;
  };
  const std::string x250(250, 'x');
  const std::string x251(251, 'x');
  const std::string x252(252, 'x');
  const std::string x253(253, 'x');
  const std::string controls(125, '\x01');
  const Row rows[] = {
      {9, std::string(249, 'x'), "SM9 \"" + std::string(249, 'x') + "\""},  // 255 with both quotes
      {9, x250, "SM9 \"" + x250},                                           // no closing quote
      {9, x251, "SM9 " + x251},                                             // bare
      {0, x252, "S \"" + x252},                                             // ID 0 without its number
      {0, x253, "S " + x253},                                               // ... and bare
      {9, controls, "SM9 \"" + controls + "\""},                            // raw control bytes
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line.size());
    const std::string file = table({{row.id, row.text}});
    int status = -1;
    const std::string out = capture_stdout([&] { status = dump_table('S', "L.SLN", bytes_of(file)); });
    EXPECT_EQ(status, 0);
    const size_t last = out.rfind("\r\n", out.size() - 3);
    EXPECT_EQ(out.substr(last + 2), row.line + "\r\n");
    set_delimiters(" ,\t");
    EXPECT_EQ(compiler_reads(row.line), row.text);
  }
}

// Reading, checking, dumping and a source read for compare, on real files,
// without one allocation.
TEST_F(DumpTableTest, NothingIsAllocated) {
  alignas(kPoolAlign) static std::array<uint8_t, file_table_pool_bytes(1)> memory;
  pool_init(memory);
  ASSERT_NE(file_table_init(1), 0u);
  static TableImage image;  // both are far larger than a test's stack should carry
  static CompareSource source;
  support::TempDir dir;
  const std::string table_name = dir.file("A.SLN"), source_name = dir.file("A.LXT");
  support::write_file(table_name, table({{1, "one"}, {2, "\x01two\\"}}));
  support::write_file(source_name, "SM1 one\r\nNM2 \\1two\\\\\r\n");
  set_delimiters(" ,\t");
  void* (*volatile allocate)(std::size_t) = ::operator new;  // a call the optimiser cannot drop
  ASSERT_EQ(support::count_allocations([&] { ::operator delete(allocate(8)); }), 1);
  bool loaded = false, read = false;
  int status = -1;
  TableCheck check;
  long allocations = -1;
  (void)capture_stdout([&] {
    allocations = support::count_allocations([&] {
      loaded = table_image_load(image, table_name.c_str());
      check = table_check(table_image_bytes(image));
      status = dump_table('S', "A.SLN", table_image_bytes(image));
      read = compare_read_source(source_name.c_str(), source);
    });
  });
  EXPECT_TRUE(loaded && check.ok && read);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(allocations, 0);
  EXPECT_STREQ(source.text[0][2].data(), "\x01two\\");
  EXPECT_STREQ(source.text[1][2].data(), "\x01two\\");
  EXPECT_FALSE(source.has[1][1]);
}

// ---------------------------------------------------------------------------
// End to end: the built program in a fresh directory.

class LangtoolRun : public testing::Test {
 protected:
  support::TempDir dir_;
  void write(const std::string& name, const std::string& bytes) {
    support::write_file(dir_.file(name), bytes);
  }
  std::string read(const std::string& name) { return support::read_file(dir_.file(name)); }
  support::RunResult tool(const std::vector<std::string>& args) {
    support::RunOptions options;
    options.cwd = dir_.path();
    return support::run(kLangtool, args, options);
  }
  support::RunResult compile(const std::string& name) {
    support::RunOptions options;
    options.cwd = dir_.path();
    write("vorn.sys", kSystemFile);
    return support::run(kLangcomp, {name}, options);
  }
};

TEST_F(LangtoolRun, UsageAndHelp) {
  struct Row {
    std::vector<std::string> args;
    int status;
  };
  const Row rows[] = {
      {{}, 2},
      {{"--help"}, 0},
      {{"-h"}, 0},
      {{"frobnicate"}, 2},
      {{"verify"}, 2},
      {{"dump"}, 2},
      {{"dump", "A", "B"}, 2},
      {{"compare", "A"}, 2},
      {{"compare", "A", "B", "C"}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const support::RunResult r = tool(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out.rfind("Usage: langtool verify FILE...\r\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(LangtoolRun, VerifyPrintsOneLinePerFileAndFailsIfAnyFails) {
  write("GOOD.SLN", table({{1, "Hello"}, {3, "Hi"}}));
  write("EMPTY.CLN", table({}));
  write("ZERO.SLN", "");
  std::string cut = table({{1, "Hello"}});
  cut.resize(263);
  write("CUT.SLN", cut);
  std::filesystem::create_directory(dir_.file("FOLDER.SLN"));
  const support::RunResult r =
      tool({"verify", "GOOD.SLN", "EMPTY.CLN", "ZERO.SLN", "CUT.SLN", "FOLDER.SLN", "NONE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "GOOD.SLN: OK: highest ID 3, 2 strings, 9 bytes of strings\r\n"
            "EMPTY.CLN: OK: highest ID 0, 0 strings, 0 bytes of strings\r\n"
            "ZERO.SLN: fault at offset 0: the file ends after 0 bytes; a string table has at least 262\r\n"
            "CUT.SLN: fault at offset 260: no end marker 0xFFFF between offset 256 and the trailer at offset "
            "261\r\n"
            "FOLDER.SLN: cannot be opened as a file (missing, unreadable or a directory)\r\n"
            "NONE: cannot be opened as a file (missing, unreadable or a directory)\r\n");
  EXPECT_EQ(tool({"verify", "GOOD.SLN", "EMPTY.CLN"}).status, 0);
}

TEST_F(LangtoolRun, VerifyCatchesALongFileWithoutReadingItAll) {
  write("BIG.SLN", std::string(200000, 'x'));
  const support::RunResult r = tool({"verify", "BIG.SLN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "BIG.SLN: fault at offset 65793: the file is longer than 65793 bytes, the largest a string table can "
      "be\r\n");
}

TEST_F(LangtoolRun, DumpNeedsOneOfTheTwoFiles) {
  write("ONLY.CLN", table({{5, "five"}}));
  const support::RunResult one = tool({"dump", "ONLY"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(
      one.out,
      "; Language source written by langtool dump\r\n"
      "; ONLY.SLN cannot be opened: no S lines\r\n"
      "\r\n"
      "; CM table from ONLY.CLN: highest ID 5, 1 string, 5 bytes\r\n"
      "; 6 IDs lead to the table's first string; CM5 is written as its owner, the others get no line and "
      "lead to it again\r\n"
      "CM5 \"five\"\r\n");
  const support::RunResult none = tool({"dump", "NONE"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out,
            "; Language source written by langtool dump\r\n"
            "; NONE.SLN cannot be opened: no S lines\r\n"
            "; NONE.CLN cannot be opened: no C lines\r\n"
            "; neither table file of NONE can be opened\r\n");
}

TEST_F(LangtoolRun, DumpReportsAFaultyTableAndStillDumpsTheOther) {
  std::string bad = table({{1, "one"}});
  bad[bad.size() - 1] ^= 0x40;
  write("MIX.SLN", bad);
  write("MIX.CLN", table({{1, "one"}}));
  const support::RunResult r = tool({"dump", "MIX"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("; MIX.SLN: fault at offset 266: the CRC trailer is"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r\nCM1 \"one\"\r\n"), std::string::npos) << r.out;
}

TEST_F(LangtoolRun, DumpOfAnEmptyFileOrADirectory) {
  write("BAD.SLN", "");
  std::filesystem::create_directory(dir_.file("BAD.CLN"));
  const support::RunResult r = tool({"dump", "BAD"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "; Language source written by langtool dump\r\n"
      "\r\n"
      "; BAD.SLN: fault at offset 0: the file ends after 0 bytes; a string table has at least 262; no S "
      "lines\r\n"
      "; BAD.CLN cannot be opened: no C lines\r\n");
}

// ---------------------------------------------------------------------------
// compare: two language sources read as the compiler reads them.

TEST_F(LangtoolRun, CompareListsWhatEachSideLacksAndWhatIsTheSame) {
  write("REF.LXT",
        "; the reference\r\n"
        "SM1 \"Hello\"\r\n"
        "SM2 \"Bye\"\r\n"
        "NM3 Both\r\n"
        "CM1 \"Menu\"\r\n"
        "CM4 \"A\\101\"\r\n"  // decoded: AA
        "sm5 \"a lower-case table letter\"\r\n"
        "SM1000 \"out of range\"\r\n"
        "XM6 \"no table\"\r\n");
  write("OTHER.LXT",
        "SM1 \"Hallo\"\r\n"
        "   NM3 \"Both\"\r\n"
        "CM1 \"Men\x81\"\r\n"
        "CM4 AA\r\n"
        "SM9 \"extra\"\r\n"
        "CM2 \"old\"\r\n"
        "CM2 \"new\"\r\n");
  const support::RunResult r = tool({"compare", "REF.LXT", "OTHER.LXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "REF.LXT: 1 string line with an ID of 1000 or more, not counted\r\n"
            "SM table:\r\n"
            "  in REF.LXT, lacking in OTHER.LXT: 2\r\n"
            "    SM2    SM5\r\n"
            "  in OTHER.LXT, not in REF.LXT: 1\r\n"
            "    SM9\r\n"
            "  the same string in REF.LXT and OTHER.LXT: 1\r\n"
            "    SM3\r\n"
            "CM table:\r\n"
            "  in REF.LXT, lacking in OTHER.LXT: 0\r\n"
            "  in OTHER.LXT, not in REF.LXT: 1\r\n"
            "    CM2\r\n"
            "  the same string in REF.LXT and OTHER.LXT: 2\r\n"
            "    CM3    CM4\r\n"
            "OTHER.LXT lacks 2 string IDs of REF.LXT\r\n");
  const support::RunResult back = tool({"compare", "OTHER.LXT", "OTHER.LXT"});
  EXPECT_EQ(back.status, 0);
  EXPECT_NE(back.out.find("OTHER.LXT lacks no string ID of OTHER.LXT\r\n"), std::string::npos) << back.out;
}

TEST_F(LangtoolRun, CompareNeedsBothSources) {
  write("REF.LXT", "SM1 x\r\n");
  std::filesystem::create_directory(dir_.file("DIR.LXT"));
  for (const auto& args : {std::vector<std::string>{"compare", "REF.LXT", "NONE.LXT"},
                           std::vector<std::string>{"compare", "DIR.LXT", "REF.LXT"}}) {
    SCOPED_TRACE(args[2]);
    const support::RunResult r = tool(args);
    EXPECT_EQ(r.status, 1);
    const std::string missing = args[1] == "DIR.LXT" ? "DIR.LXT" : "NONE.LXT";
    EXPECT_EQ(r.out, missing + ": cannot be opened as a file (missing, unreadable or a directory)\r\n");
  }
}

// Ten IDs to a line, and a list that ends on a full line adds no empty one.
TEST_F(LangtoolRun, CompareWrapsLongLists) {
  std::string ref;
  for (int id = 1; id <= 20; ++id) ref += "SM" + std::to_string(id) + " x\r\n";
  write("REF.LXT", ref);
  write("OTHER.LXT", "");
  const support::RunResult r = tool({"compare", "REF.LXT", "OTHER.LXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("lacking in OTHER.LXT: 20\r\n"
                       "    SM1    SM2    SM3    SM4    SM5    SM6    SM7    SM8    SM9    SM10\r\n"
                       "    SM11   SM12   SM13   SM14   SM15   SM16   SM17   SM18   SM19   SM20\r\n"
                       "  in OTHER.LXT"),
            std::string::npos)
      << r.out;
}

// The dump of the bundled example, compared with the example itself, lacks
// nothing, adds nothing, and every string is the same.
TEST_F(LangtoolRun, CompareTheBundledExampleWithItsDump) {
  write("ENGLISH.LXT", support::read_file(std::string(LANGTOOL_EXAMPLES) + "/english.lxt"));
  ASSERT_EQ(compile("ENGLISH").status, 0);
  const support::RunResult dumped = tool({"dump", "ENGLISH"});
  ASSERT_EQ(dumped.status, 0) << dumped.out;
  write("DUMP.LXT", dumped.out);
  const support::RunResult r = tool({"compare", "ENGLISH.LXT", "DUMP.LXT"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SM table:\r\n  in ENGLISH.LXT, lacking in DUMP.LXT: 0\r\n  in DUMP.LXT, not in "
                       "ENGLISH.LXT: 0\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("CM table:\r\n  in ENGLISH.LXT, lacking in DUMP.LXT: 0\r\n  in DUMP.LXT, not in "
                       "ENGLISH.LXT: 0\r\n"),
            std::string::npos)
      << r.out;
}

// ---------------------------------------------------------------------------
// The round trip: compile, dump, compile the dump, and every ID of both
// tables leads to the same string, with the same highest ID.

class RoundTrip : public LangtoolRun {
 protected:
  void expect_round_trip(const std::string& source, bool same_files) {
    write("FIRST.LXT", source);
    const support::RunResult first = compile("FIRST");
    ASSERT_EQ(first.status, 0) << first.out;
    const support::RunResult dumped = tool({"dump", "FIRST"});
    ASSERT_EQ(dumped.status, 0) << dumped.out;
    write("AGAIN.LXT", dumped.out);
    const support::RunResult again = compile("AGAIN");
    ASSERT_EQ(again.status, 0) << again.out;
    for (const char* ext : {".SLN", ".CLN"}) {
      SCOPED_TRACE(ext);
      const std::string before = read(std::string("FIRST") + ext);
      const std::string after = read(std::string("AGAIN") + ext);
      const TableView a = view_table(before), b = view_table(after);
      EXPECT_EQ(a.highest, b.highest);
      EXPECT_EQ(a.has_block, b.has_block);
      EXPECT_EQ(a.strings, b.strings);
      if (a.strings != b.strings) ADD_FAILURE() << "the dump:\n" << dumped.out;
      if (same_files) {
        EXPECT_EQ(before, after);
      }
      EXPECT_EQ(tool({"verify", std::string("AGAIN") + ext}).status, 0);
    }
  }
};

// A random language source: lines of all three tables, IDs with gaps and
// repeats, quoted and bare strings of any byte but LF and zero, escapes of
// every kind, comments and blank lines, each line within 255 characters.
std::string random_source(std::mt19937& random) {
  const std::string letters = "SCNscnSCNX";
  const std::string escapes[] = {"\\b",  "\\T", "\\n",   "\\R",    "\\\\", "\\\"",  "\\q", "\\101",
                                 "\\18", "\\0", "\\400", "\\7777", "\\32", "\\215", "\\"};
  const unsigned ids = random() % 2 == 0 ? 30 : 1000;
  std::string source;
  for (int lines = static_cast<int>(random() % 60); lines > 0; --lines) {
    std::string line;
    switch (random() % 12) {
      case 0:
        line = "; a comment";
        break;
      case 1:
        line = " \t, ";
        break;
      default: {
        line =
            std::string(1, letters[random() % letters.size()]) + "M" + std::to_string(random() % ids) + " ";
        const bool quoted = random() % 3 != 0;
        if (quoted) line += '"';
        for (size_t n = random() % 60; n > 0 && line.size() < 240; --n) {
          if (random() % 5 == 0) {
            line += escapes[random() % std::size(escapes)];
            continue;
          }
          char c = static_cast<char>(1 + random() % 255);
          if (c == '\n' || (!quoted && (c == ' ' || c == ',' || c == '\t' || c == '"'))) c = 'k';
          line += c;
        }
        if (quoted && random() % 4 != 0) line += '"';
      }
    }
    source += line + "\r\n";
  }
  return source;
}

TEST_F(RoundTrip, RandomSources) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    expect_round_trip(random_source(random), false);
    if (HasFatalFailure()) return;
  }
}

// A source in ID order with no ID given twice comes back as the same files.
TEST_F(RoundTrip, OrderedSourceGivesTheSameFiles) {
  expect_round_trip(
      "; ordered\r\n"
      "SM1 \"Welcome, \\\"guest\\\"!\"\r\n"
      "SM2 Bare\r\n"
      "SM4 \"tab\\there \\033[1m bold \\0330\"\r\n"
      "NM5 \"both tables \\\\ \"\r\n"
      "CM7 \"\\1\\2\\3\"\r\n"
      "CM8\r\n",
      true);
}

TEST_F(RoundTrip, BundledExample) {
  const std::string example = std::string(LANGTOOL_EXAMPLES) + "/english.lxt";
  if (!support::file_exists(example)) GTEST_SKIP() << "no bundled example yet";
  expect_round_trip(support::read_file(example), false);
}

// ---------------------------------------------------------------------------
// The man pages install with the programs.

TEST(ManPages, InstallWithThePrograms) {
  support::TempDir prefix;
  const support::RunResult r =
      support::run(LANGTOOL_CMAKE, {"--install", LANGTOOL_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* page : {"langcomp", "siglist", "langtool"}) {
    SCOPED_TRACE(page);
    const std::string installed = prefix.file("share/man/man1/") + page + ".1";
    const std::string source = support::read_file(std::string(LANGTOOL_MAN_DIR) + "/" + page + ".1");
    ASSERT_FALSE(source.empty());
    if (support::file_exists(installed + ".gz")) {
      const support::RunResult unpacked = support::run(LANGTOOL_GZIP, {"-dc", installed + ".gz"});
      EXPECT_EQ(unpacked.out, source);
    } else {
      EXPECT_EQ(support::read_file(installed), source);
    }
    EXPECT_TRUE(support::file_exists(prefix.file("bin/") + page));
  }
}

}  // namespace
