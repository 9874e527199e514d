// Tests of the dump: the choice of the first string's owner, and the dump
// of one table built by the shared table builder, in process.
#include "dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "file_table.h"
#include "langtool_tables.h"
#include "pool.h"
#include "reset.h"
#include "source.h"
#include "source_decoded.h"
#include "support.h"
#include "table_image.h"
#include "token.h"

namespace {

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
  const std::string file = tool_table({{2, "first"}, {3, "second"}, {1, "old"}, {1, "third"}});
  int status = -1;
  const std::string out = support::capture_stdout([&] { status = dump_table('C', "X.CLN", bytes_of(file)); });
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
  std::string truncated = tool_table({{1, "Hello"}});
  truncated.resize(263);
  const Row rows[] = {
      {"truncated file", truncated,
       "\r\n; T.SLN: fault at offset 260: no end marker 0xFFFF between offset 256 and the trailer at offset "
       "261; "
       "no S lines\r\n"},
      {"a string longer than any line", tool_table({{1, "ok"}, {2, huge}}),
       "\r\n; SM table from T.SLN: highest ID 2, 2 strings, 304 bytes\r\n"
       "; 2 IDs lead to the table's first string; SM1 is written as its owner, the others get no line and "
       "lead "
       "to it again\r\nSM1 \"ok\"\r\n"
       "; SM2 is left out: its string (300 bytes) cannot be written within one line\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int status = -1;
    const std::string out =
        support::capture_stdout([&] { status = dump_table('S', "T.SLN", bytes_of(row.file)); });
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
    const std::string file = tool_table({{row.id, row.text}});
    int status = -1;
    const std::string out =
        support::capture_stdout([&] { status = dump_table('S', "L.SLN", bytes_of(file)); });
    EXPECT_EQ(status, 0);
    const size_t last = out.rfind("\r\n", out.size() - 3);
    EXPECT_EQ(out.substr(last + 2), row.line + "\r\n");
    set_delimiters(" ,\t");
    DecodedSource& read = decoded_slot(0);  // the line as the compiler takes it
    decoded_clear(read);
    (void)decoded_take_line(read, row.line.c_str(), 1);
    EXPECT_EQ(decoded_text(read, 0, row.id), row.text);
  }
}

// Reading, checking, dumping and a source read for compare, on real files,
// without one allocation.
TEST_F(DumpTableTest, NothingIsAllocated) {
  alignas(kPoolAlign) static std::array<uint8_t, file_table_pool_bytes(1)> memory;
  pool_init(memory);
  ASSERT_NE(file_table_init(1), 0u);
  static TableImage image;  // both are far larger than a test's stack should carry
  static DecodedSource source;
  support::TempDir dir;
  const std::string table_name = dir.file("A.SLN"), source_name = dir.file("A.LXT");
  support::write_file(table_name, tool_table({{1, "one"}, {2, "\x01two\\"}}));
  support::write_file(source_name, "SM1 one\r\nNM2 \\1two\\\\\r\n");
  set_delimiters(" ,\t");
  void* (*volatile allocate)(std::size_t) = ::operator new;  // a call the optimiser cannot drop
  ASSERT_EQ(support::count_allocations([&] { ::operator delete(allocate(8)); }), 1);
  bool loaded = false, read = false;
  int status = -1;
  TableCheck check;
  long allocations = -1;
  (void)support::capture_stdout([&] {
    allocations = support::count_allocations([&] {
      loaded = table_image_load(image, table_name.c_str()) == TableLoad::kRead;
      check = table_check(table_image_bytes(image));
      status = dump_table('S', "A.SLN", table_image_bytes(image));
      read = decoded_read(source_name.c_str(), source);
    });
  });
  EXPECT_TRUE(loaded && check.ok && read);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(allocations, 0);
  EXPECT_STREQ(decoded_text(source, 0, 2), "\x01two\\");
  EXPECT_STREQ(decoded_text(source, 1, 2), "\x01two\\");
  EXPECT_FALSE(source.has[1][1]);
}

}  // namespace
