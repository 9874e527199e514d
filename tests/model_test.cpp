// Tests of the shared models on their own: a model that is wrong would let
// every suite that uses it pass a wrong program. The golden tables of the
// bundled example (tests/data/golden) pass the layout reader with the figures
// the compiler reported for them, and the reader finds a fault in every cut
// and every changed byte of them.
#include "model.h"

#include <gtest/gtest.h>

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
