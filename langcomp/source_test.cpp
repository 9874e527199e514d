#include "source.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "crc.h"
#include "file_table.h"
#include "format.h"
#include "os.h"
#include "pool.h"
#include "reset.h"
#include "support.h"
#include "token.h"

namespace {

class SourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    set_delimiters(" ,\t");  // the source's set, as the driver installs it
  }
};

struct Row {
  std::string input;
  std::string expected;
};

// The string's extent on its line; escapes stay for decode_escapes.
TEST_F(SourceTest, CopyStringTokenFindsTheStringsEnd) {
  const std::vector<Row> rows{
      {"\"a, b\tc\" rest", "a, b\tc"},  // delimiters inside quotes are kept
      {"a, b c", "a"},                  // a bare string ends at the first delimiter
      {"bare word", "bare"},
      {"bare\tword", "bare"},
      {"\"no closing quote, to the end ", "no closing quote, to the end "},
      {"\"say \\\"hi\\\"\" tail", "say \\\"hi\\\""},  // a quote behind a backslash is copied
      {"\"two \\\\\" on\" x", "two \\\\\" on"},       // only the one character before the quote counts
      {"\"\"", ""},
      {"", ""},
      {"\\\"bare", "\\\"bare"},  // a bare string may start with a backslash
      {"\"\xE9t\xE9\"", "\xE9t\xE9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    std::array<char, kLineBytes> out;
    out.fill('#');
    copy_string_token(out, row.input.c_str());
    EXPECT_EQ(std::string(out.data()), row.expected);
  }
}

TEST_F(SourceTest, CopyStringTokenStaysInsideItsDestination) {
  std::array<char, 6> out;
  out.fill('#');
  copy_string_token(std::span<char>(out.data(), 4), "\"abcdefgh\"");
  EXPECT_EQ(std::string(out.data()), "abc");
  EXPECT_EQ(out[4], '#');
}

TEST_F(SourceTest, DecodeEscapes) {
  const std::vector<Row> rows{
      {"plain", "plain"},
      {"\\b\\B\\t\\T\\n\\N\\r\\R", "\b\b\t\t\n\n\r\r"},
      {"\\q\\Q", "qQ"},  // any other character stands for itself, in its own case
      {"\\\\", "\\"},
      {"\\\"", "\""},
      {"\\101", "A"},
      {"\\18", "\0018"},  // 8 is no octal digit: it ends the escape
      {"\\0", ""},        // a zero byte is never stored
      {"a\\0b", "ab"},
      {"\\400x", "x"},     // 256 is 0 modulo 256
      {"\\777", "\xFF"},   // 511 keeps its low 8 bits
      {"\\1234", "\x9C"},  // every octal digit of the run counts: 668
      {"\\7a", "\007a"},
      {"end\\", "end"},            // a backslash at the end stores nothing
      {"\xE9\\\xE9", "\xE9\xE9"},  // bytes above 127 pass through, escaped or not
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    std::array<char, kLineBytes> out;
    out.fill('#');
    decode_escapes(out, row.input.c_str());
    EXPECT_EQ(std::string(out.data()), row.expected);
    std::array<char, kLineBytes> same{};  // decoded in place, as the pass does
    std::copy(row.input.begin(), row.input.end(), same.begin());
    decode_escapes(same, same.data());
    EXPECT_EQ(std::string(same.data()), row.expected);
  }
}

TEST_F(SourceTest, DecodeEscapesStaysInsideItsDestination) {
  std::array<char, 6> out;
  out.fill('#');
  decode_escapes(std::span<char>(out.data(), 3), "\\101\\102\\103");
  EXPECT_EQ(std::string(out.data()), "AB");
  EXPECT_EQ(out[3], '#');
}

// Comments and blank lines are skipped; a line is handed on as read.
TEST_F(SourceTest, NextSourceLineSkipsCommentsAndBlankLines) {
  support::TempDir dir;
  const std::string name = dir.file("L.LXT");
  support::write_file(name,
                      "; comment\r\n\r\n \t,\r\n  ; indented comment\r\nSM1 one\r\n\t, CM2 two\r\n;\r\nNM3");
  alignas(8) static std::array<uint8_t, 4096> pool;
  pool_init(pool);
  ASSERT_NE(file_table_init(2), 0u);
  const int16_t slot = file_open(name.c_str(), 0);
  ASSERT_NE(slot, kNoSlot);
  std::array<char, kLineBytes> line;
  std::vector<std::string> got;
  while (next_source_line(slot, line) == 1) got.emplace_back(line.data());
  EXPECT_EQ(got, (std::vector<std::string>{"SM1 one", "\t, CM2 two", "NM3"}));
  (void)file_close(slot);
}

}  // namespace
