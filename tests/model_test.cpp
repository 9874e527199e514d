// Tests of the shared models on their own: a model that is wrong would let
// every suite that uses it pass a wrong program. The golden tables of the
// bundled example (tests/data/golden) pass the layout reader with the figures
// the compiler reported for them, and the reader finds a fault in every cut
// and every changed byte of them.
#include "model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "reset.h"
#include "support.h"

namespace {

class Model : public ::testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
};

TEST_F(Model, CrcOfTheCheckString) {
  EXPECT_EQ(support::crc16_xmodem("123456789"), 0x31C3);
  EXPECT_EQ(support::crc16_xmodem(""), 0);
  const std::string sealed = support::table_sealed("123456789");
  EXPECT_EQ(sealed.substr(9), "\x31\xC3");  // high byte first
  EXPECT_EQ(support::crc16_xmodem(sealed), 0);
}

// What the builder lays out, the reader reads back: each ID's string, an ID
// without a line leading to the first string, and an ID given twice to its
// later string.
TEST_F(Model, ReaderReadsWhatTheBuilderBuilt) {
  const support::TableModel table = support::table_model({{1, "one"}, {3, "old"}, {0, ""}, {3, "three"}});
  EXPECT_EQ(support::table_unused(table), (std::vector<int>{2}));
  const support::TableReading r = support::read_table(support::table_file(table, "model test"));
  EXPECT_EQ(r.fault, "");
  EXPECT_EQ(r.identity, "model test");
  EXPECT_EQ(r.highest, 3);
  EXPECT_EQ(r.string_count, 4u);
  EXPECT_EQ(r.strings, (std::vector<std::string>{"", "one", "one", "three"}));
  EXPECT_EQ(support::read_table(support::table_file(support::TableModel{}, "")).fault, "");
}

// Each rule of the reader on a file that breaks it alone and is sealed again,
// so that the CRC does not hide which rule caught it. Base: H = 3, entries at
// 256..263, marker at 264, block "Hello\0Hi\0" at 266..274.
TEST_F(Model, ReaderNamesTheRuleAFileBreaks) {
  const std::string base =
      support::table_file(std::vector<support::TableString>{{1, "Hello"}, {3, "Hi"}}, "model", false);
  ASSERT_EQ(base.size(), 275u);
  struct Row {
    const char* what;
    std::function<void(std::string&)> change;
    const char* fault;
    bool sealed = true;  // false: the CRC trailer is left as it was
  };
  const Row rows[] = {
      {.what = "too short", .change = [](std::string& f) { f.resize(258); }, .fault = "shorter than"},
      {.what = "too long", .change = [](std::string& f) { f.resize(65800, '\0'); }, .fault = "longer than"},
      {.what = "no 0x1A",
       .change = [](std::string& f) { std::fill(f.begin(), f.begin() + 230, 'n'); },
       .fault = "no 0x1A"},
      {.what = "a zero byte in the notice",
       .change = [](std::string& f) { f[3] = '\0'; },
       .fault = "zero byte"},
      {.what = "text behind the 0x1A",
       .change = [](std::string& f) { f[228] = 'x'; },
       .fault = "behind the 0x1A"},
      {.what = "identity text after its zero fill",
       .change = [](std::string& f) { f[250] = 'x'; },
       .fault = "identity field"},
      {.what = "format word 2",
       .change = [](std::string& f) { support::table_put16(f, 252, 2); },
       .fault = "format word"},
      {.what = "byte 255 not zero", .change = [](std::string& f) { f[255] = 7; }, .fault = "zero word"},
      {.what = "a changed byte",
       .change = [](std::string& f) { f[270] ^= 1; },
       .fault = "CRC",
       .sealed = false},
      {.what = "no end marker",
       .change = [](std::string& f) { support::table_put16(f, 264, 0x1234); },
       .fault = "no end marker"},
      {.what = "no entry",
       .change = [](std::string& f) { support::table_put16(f, 256, 0xFFFF); },
       .fault = "no entry"},
      {.what = "1001 entries",
       .change =
           [](std::string& f) {
             f = support::table_header("model") + support::table_body(std::vector<uint32_t>(1001, 0), "x");
             f.back() = '\0';
           },
       .fault = "more entries"},
      {.what = "block not ending in zero",
       .change = [](std::string& f) { f[274] = '!'; },
       .fault = "not terminated"},
      {.what = "no strings but two entries",
       .change =
           [](std::string& f) {
             f = support::table_header("model") + support::table_body({0, 0}, "");
           },
       .fault = "without strings"},
      {.what = "entry into the offset table",
       .change = [](std::string& f) { support::table_put16(f, 262, 8); },
       .fault = "before the block"},
      {.what = "entry into the trailer",
       .change = [](std::string& f) { support::table_put16(f, 262, 19); },
       .fault = "past the block"},
      {.what = "entry into a string",
       .change = [](std::string& f) { support::table_put16(f, 262, 11); },
       .fault = "inside a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string file = base;
    if (!row.sealed) file = support::table_sealed(file);
    row.change(file);
    if (row.sealed) file = support::table_sealed(file);
    const std::string fault = support::read_table(file).fault;
    EXPECT_NE(fault.find(row.fault), std::string::npos) << fault;
  }
}

struct Golden {
  const char* name;
  uint16_t highest;
  size_t block_bytes;  // as the compile of the example reports them
};
constexpr Golden kGolden[] = {
    {.name = "golden/ENGLISH.SLN", .highest = 43, .block_bytes = 1025},
    {.name = "golden/ENGLISH.CLN", .highest = 23, .block_bytes = 673},
};

TEST_F(Model, GoldenTablesAreSoundTables) {
  for (const Golden& golden : kGolden) {
    SCOPED_TRACE(golden.name);
    const std::string file = support::data_file(golden.name);
    ASSERT_FALSE(file.empty());
    const support::TableReading r = support::read_table(file);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.identity, "Vorn Tools build 1.0");
    EXPECT_EQ(r.highest, golden.highest);
    EXPECT_EQ(r.block.size(), golden.block_bytes);
    EXPECT_EQ(file.size(), 262 + 2 * size_t{golden.highest} + golden.block_bytes);
    EXPECT_EQ(file.substr(0, support::kTableNotice.size()), support::kTableNotice);
  }
}

TEST_F(Model, EveryCutOrChangedByteOfAGoldenTableIsAFault) {
  for (const Golden& golden : kGolden) {
    SCOPED_TRACE(golden.name);
    const std::string file = support::data_file(golden.name);
    for (size_t length = 0; length < file.size(); ++length)
      EXPECT_NE(support::read_table(file.substr(0, length)).fault, "") << "cut to " << length;
    for (size_t at = 0; at < file.size(); ++at) {
      std::string changed = file;
      changed[at] = static_cast<char>(changed[at] ^ 0x20);
      EXPECT_NE(support::read_table(changed).fault, "") << "byte " << at;
    }
  }
}

}  // namespace
