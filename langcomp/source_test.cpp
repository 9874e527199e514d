#include "source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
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

// string_token_end walks as copy_string_token does: the copy is exactly what
// stands between the string's start (behind an opening quote) and its end.
TEST_F(SourceTest, StringTokenEndIsWhereTheCopyStops) {
  for (const char* input : {"\"a, b\tc\" rest", "a, b c", "bare\tword", "\"no closing quote, to the end ",
                            "\"say \\\"hi\\\"\" tail", "\"two \\\\\" on\" x", "\"\"", "", "\\\"bare",
                            "\"ends behind a backslash\\\"", "\"\\\"\"", "x"}) {
    SCOPED_TRACE(input);
    std::array<char, kLineBytes> out;
    copy_string_token(out, input);
    const char* end = string_token_end(input);
    const char* start = input + (*input == '"' ? 1 : 0);
    EXPECT_EQ(std::string(out.data()), std::string(start, end));
    EXPECT_TRUE(*end == '\0' || (*input == '"' ? *end == '"' : is_delimiter(*end)));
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

// The string's text as the two steps define it, character by character: the
// raw walk (a quote ends a quoted string unless the raw character before it
// is a backslash), the raw characters cut to size - 1, then the escapes of
// what was kept decoded.
std::string model_string(const std::string& input, size_t size) {
  const bool quoted = !input.empty() && input[0] == '"';
  std::string raw;
  char last = '\0';
  for (size_t at = quoted ? 1 : 0; at < input.size(); last = input[at++]) {
    const char c = input[at];
    if (quoted ? c == '"' && last != '\\' : c == ' ' || c == ',' || c == '\t') break;
    raw.push_back(c);
  }
  raw.resize(std::min(raw.size(), size - 1));
  std::string text;
  for (size_t at = 0; at < raw.size();) {
    unsigned value = static_cast<uint8_t>(raw[at++]);
    if (value == '\\') {
      if (at == raw.size()) break;
      if (raw[at] >= '0' && raw[at] <= '7') {
        for (value = 0; at < raw.size() && raw[at] >= '0' && raw[at] <= '7'; ++at)
          value = value * 8 + static_cast<unsigned>(raw[at] - '0');
        value &= 0xFF;
      } else {
        value = static_cast<uint8_t>(raw[at++]);
        const std::string from = "bBtTnNrR", to = "\b\b\t\t\n\n\r\r";
        if (const size_t k = from.find(static_cast<char>(value)); k != std::string::npos)
          value = static_cast<uint8_t>(to[k]);
      }
    }
    if (value != 0) text.push_back(static_cast<char>(value));
  }
  return text;
}

// take_string_token gives in one pass what copy_string_token and then
// decode_escapes give: cases at the edges of the cut and of the quote rule,
// then random lines of the bytes that matter, in destinations of many sizes.
TEST_F(SourceTest, TakeStringTokenCopiesAndDecodesInOnePass) {
  struct Case {
    std::string input;
    size_t size;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"\"say \\\"hi\\\"\" tail", 256, "say \"hi\""},
      {"\"two \\\\\" on\" x", 256, "two \\\" on"},  // the quote behind "\\" does not end it
      {"\"\\101\" x", 5, "A"},
      {"\"\\101\" x", 4, "\010"},  // the cut takes the raw "\10": the run ends there
      {"\"ab\\n\" x", 4, "ab"},    // a backslash at the cut stores nothing
      {"\"ab\\n\" x", 5, "ab\n"},
      {"\"\\0\\0x\"", 256, "x"},
      {"bare\\tword, x", 256, "bare\tword"},
      {"\"no closing quote", 256, "no closing quote"},
      {"\"\"", 256, ""},
      {"\"x\"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " in " + std::to_string(c.size));
    ASSERT_EQ(model_string(c.input, c.size), c.expected);
    std::vector<char> out(c.size + 1, '#');
    EXPECT_EQ(take_string_token({out.data(), c.size}, c.input.c_str()), c.expected.size());
    EXPECT_EQ(std::string(out.data()), c.expected);
    EXPECT_EQ(out[c.size], '#');
  }
  std::mt19937 random(5);
  const char alphabet[] = "\"\\\\01738 9bNtxq,\t\xE9";
  for (int round = 0; round < 4000; ++round) {
    std::string input(random() % 300, ' ');
    for (char& c : input) c = alphabet[random() % (sizeof alphabet - 1)];
    if (round % 2 == 0) input.insert(input.begin(), '"');
    const size_t size = std::array<size_t, 7>{1, 2, 3, 5, 8, 17, kLineBytes}[random() % 7];
    SCOPED_TRACE(input + " in " + std::to_string(size));
    const std::string want = model_string(input, size);
    std::vector<char> out(size + 1, '#');
    ASSERT_EQ(take_string_token({out.data(), size}, input.c_str()), want.size());
    ASSERT_EQ(std::string(out.data()), want);
    ASSERT_EQ(out[size], '#');
    std::fill(out.begin(), out.end(), '#');
    copy_string_token({out.data(), size}, input.c_str());
    decode_escapes({out.data(), size}, out.data());
    ASSERT_EQ(std::string(out.data()), want);
    ASSERT_EQ(out[size], '#');
  }
  // A destination of size 0 is left alone by all three.
  std::array<char, 2> untouched{'#', '#'};
  EXPECT_EQ(take_string_token({untouched.data(), 0}, "\"abc\""), 0);
  copy_string_token({untouched.data(), 0}, "\"abc\"");
  decode_escapes({untouched.data(), 0}, "abc");
  EXPECT_EQ(untouched[0], '#');
  EXPECT_EQ(untouched[1], '#');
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

// ---------------------------------------------------------------------------
// The string encoder.

using EncodeStringTest = SourceTest;

TEST_F(EncodeStringTest, PreferredFormEscapesWhatTheSourceSyntaxWouldChange) {
  struct EncodeRow {
    std::string text;
    std::string written;
  };
  const EncodeRow rows[] = {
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
  for (const EncodeRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    std::array<char, 64> out{};
    const int32_t n = encode_string(out, row.text.c_str(), kStringForms[0]);
    EXPECT_EQ(std::string(out.data()), row.written);
    EXPECT_EQ(n, static_cast<int32_t>(row.written.size()));
  }
}

// The other forms, on a text that needs each of their rules.
TEST_F(EncodeStringTest, ShorterFormsKeepOnlyTheEscapesTheyNeed) {
  const std::string text =
      "\"a b,\t\x01\n\x1a"
      "7\\";
  const std::string written[] = {
      "\"\\\"a b,\\t\\1\\n\\32\\67\\134\"",
      "\"\\\"a b,\t\x01\\n\\32\\67\\134\"",
      "\"\\\"a b,\t\x01\\n\\32\\67\\\\",
      "\\\"a\\40b\\54\\t\x01\\n\\32\\67\\\\",
  };
  for (size_t form = 0; form < kStringForms.size(); ++form) {
    SCOPED_TRACE(form);
    std::array<char, 64> out{};
    ASSERT_NE(encode_string(out, text.c_str(), kStringForms[form]), kEncodeNoFit);
    EXPECT_EQ(std::string(out.data()), written[form]);
  }
}

TEST_F(EncodeStringTest, TooLongIsRefusedWithoutWritingPastTheBuffer) {
  std::array<char, 32> buffer;
  buffer.fill('#');
  const std::span<char> out(buffer.data(), 16);
  EXPECT_EQ(encode_string(out, "abcdefghijklm", kStringForms[0]), 15);  // 15 characters and the terminator
  EXPECT_EQ(encode_string(out, "abcdefghijklmn", kStringForms[0]), kEncodeNoFit);
  EXPECT_EQ(encode_string(out, "\x01\x01\x01\x01\x01\x01\x01\x01", kStringForms[0]), kEncodeNoFit);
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

TEST_F(EncodeStringTest, EveryFormDecodesBackThroughTheCompilersOwnReading) {
  set_delimiters(" ,\t");
  std::mt19937 random(2024);
  const std::string tricky = "\\\"01234567 ,\t\n\r\x1a\x8d";
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) {
      c = random() % 2 == 0 ? tricky[random() % tricky.size()] : static_cast<char>(1 + random() % 255);
    }
    for (const StringForm& form : kStringForms) {
      std::array<char, 2 * kLineBytes> out{};
      ASSERT_NE(encode_string(out, text.c_str(), form), kEncodeNoFit);
      const std::string line = "SM7 " + std::string(out.data());
      ASSERT_EQ(compiler_reads(line), text) << testing::PrintToString(line);
    }
  }
}

}  // namespace
