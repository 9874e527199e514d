#include "token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os.h"
#include "reset.h"

namespace {

constexpr char kSentinel = '#';
constexpr const char* kInitialSet = nullptr;  // a row that keeps the process-start delimiters

class Token : public ::testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
  void TearDown() override {
    os_seam_reset();
    token_reset();
  }
  static void use_set(const char* set) {
    if (set != kInitialSet) set_delimiters(set);
  }
};

// A destination of `size` bytes at the front of a larger buffer filled with a
// sentinel, so a write past the destination, or past the text's own
// terminator, shows.
struct Guarded {
  explicit Guarded(size_t n) : bytes(n + 8, kSentinel), size(n) {}
  std::span<char> span() { return {bytes.data(), size}; }
  bool tail_untouched() const {
    size_t from = size;
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == '\0') {
        from = i + 1;
        break;
      }
    }
    for (size_t i = from; i < bytes.size(); ++i)
      if (bytes[i] != kSentinel) return false;
    return true;
  }
  std::string text() const { return std::string(bytes.data(), strnlen(bytes.data(), size)); }
  std::vector<char> bytes;
  size_t size;
};

TEST_F(Token, InitialSetHoldsExactlySpaceTabCommaPlus) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const bool member = c == ' ' || c == '\t' || c == ',' || c == '+';
    EXPECT_EQ(is_delimiter(c), member);
    EXPECT_EQ(is_delimiter(c + 256), member);  // only the low 8 bits count
  }
}

TEST_F(Token, SetDelimitersReplacesTheWholeSet) {
  set_delimiters(" ,\t");
  EXPECT_TRUE(is_delimiter(' '));
  EXPECT_TRUE(is_delimiter(','));
  EXPECT_TRUE(is_delimiter('\t'));
  EXPECT_FALSE(is_delimiter('+'));
  set_delimiters(";");
  EXPECT_TRUE(is_delimiter(';'));
  EXPECT_FALSE(is_delimiter(' '));
}

TEST_F(Token, ZeroByteIsNeverADelimiter) {
  const char* sets[] = {" \t,+", "", ";", "\x01\xFF"};
  for (const char* set : sets) {
    SCOPED_TRACE(set);
    set_delimiters(set);
    EXPECT_FALSE(is_delimiter(0));
    EXPECT_FALSE(is_delimiter(256));
  }
}

TEST_F(Token, HighBytesMatchWhetherPassedSignedOrNot) {
  set_delimiters("\xE0");
  EXPECT_TRUE(is_delimiter(0xE0));
  EXPECT_TRUE(is_delimiter(static_cast<char>(0xE0)));  // a negative char from a text
  EXPECT_FALSE(is_delimiter(0x60));
}

TEST_F(Token, SetDelimitersKeepsAtMostTheAreaSize) {
  const std::string longer = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26 characters, more than fit
  set_delimiters(longer.c_str());
  EXPECT_EQ(g_delimiters.set[kDelimiterMax], '\0');
  for (size_t i = 0; i < longer.size(); ++i) {
    SCOPED_TRACE(longer[i]);
    EXPECT_EQ(is_delimiter(longer[i]), i < kDelimiterMax);
  }
}

TEST_F(Token, SkipPositions) {
  struct Row {
    const char* set;
    const char* text;
    size_t after_delimiters;  // offset skip_delimiters returns
    size_t after_token;       // offset skip_token returns
  };
  const Row rows[] = {
      {kInitialSet, "", 0, 0},
      {kInitialSet, " \t,+", 4, 4},  // only delimiters: the terminator
      {kInitialSet, "NAME", 0, 4},   // no delimiter: the terminator
      {kInitialSet, " \tX Y", 2, 2},
      {kInitialSet, "A+B", 0, 2},
      {" ,\t", "A+B", 0, 3},
      {" ,\t", "S12 Hello, world", 0, 4},
      {" ,\t", "Hello, world", 0, 7},
      {"\xE0", "\xE0\xE0X\xE0", 2, 2},
      {"", "A B", 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    token_reset();
    use_set(row.set);
    EXPECT_EQ(skip_delimiters(row.text), row.text + row.after_delimiters);
    EXPECT_EQ(skip_token(row.text), row.text + row.after_token);
  }
}

TEST_F(Token, CopyTokenStopsAtDelimiterSwitchOrEnd) {
  struct Row {
    uint8_t switch_char;
    const char* set;
    const char* src;
    size_t size;  // destination bytes
    const char* expected;
    uint16_t length;
  };
  const Row rows[] = {
      {'/', kInitialSet, "ENGLISH/X", 16, "ENGLISH", 7},
      {0, kInitialSet, "ENGLISH/X", 16, "ENGLISH/X", 9},  // no switch character: '/' is plain
      {'-', kInitialSet, "ENG-X", 16, "ENG", 3},
      {0, kInitialSet, "LANG+2", 16, "LANG", 4},
      {0, kInitialSet, "LANG,2", 16, "LANG", 4},
      {0, " ,\t", "LANG+2", 16, "LANG+2", 6},
      {0, kInitialSet, "", 16, "", 0},
      {0, kInitialSet, " LEAD", 16, "", 0},  // leading delimiters are not skipped
      {'/', kInitialSet, "/X", 16, "", 0},
      {0, kInitialSet, "ENGLISH", 8, "ENGLISH", 7},  // exact fit
      {0, kInitialSet, "ENGLISH", 4, "ENG", 7},      // cut, full length reported
      {0, kInitialSet, "ENGLISH X", 1, "", 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.src);
    token_reset();
    use_set(row.set);
    g_os_seam.switch_char = row.switch_char;
    Guarded dst(row.size);
    EXPECT_EQ(copy_token(dst.span(), row.src), row.length);
    EXPECT_EQ(dst.text(), row.expected);
    EXPECT_TRUE(dst.tail_untouched());
  }
}

TEST_F(Token, CopyTokenIntoNothingWritesNothing) {
  Guarded dst(0);
  EXPECT_EQ(copy_token(dst.span(), "NAME"), 4);
  EXPECT_TRUE(dst.tail_untouched());
}

TEST_F(Token, CopyTokenLengthSaturatesSoACutStaysVisible) {
  const std::string huge(70000, 'A');  // longer than a 16-bit count
  Guarded dst(8);
  EXPECT_EQ(copy_token(dst.span(), huge.c_str()), 0xFFFF);
  EXPECT_EQ(dst.text(), "AAAAAAA");
  EXPECT_TRUE(dst.tail_untouched());
}

TEST_F(Token, ParseDecimal) {
  struct Row {
    const char* text;
    uint16_t expected;
  };
  const Row rows[] = {
      {"123abc", 123}, {"abc", 0},       {"", 0},      {" 12", 0},  {"-5", 0},  {"+5", 0},
      {"65537", 1},    {"65535", 65535}, {"0042", 42}, {"12A", 12}, {"7 8", 7}, {"99999", 34463},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parse_decimal(row.text), row.expected);
  }
}

TEST_F(Token, ParseNumber) {
  struct Row {
    const char* text;
    uint16_t base;
    uint32_t expected;
  };
  const Row rows[] = {
      {"777", 8, 511},
      {"778", 8, 63},  // 8 is no octal digit
      {"1F", 16, 31},
      {"FF", 16, 255},
      {"ff", 16, 0},  // lower-case letters end the number
      {"1z", 36, 1},
      {"12A", 10, 12},
      {"4294967295", 10, 0xFFFFFFFFu},
      {"4294967296", 10, 0},  // 2^32 wraps
      {"4294967297", 10, 1},
      {"100000000", 16, 0},
      {"ZZ", 36, 1295},
      {"ZZZZZZZ", 36, 1054752767},  // 36^7 - 1 modulo 2^32
      {"101", 2, 5},
      {"102", 2, 2},
      {"9", 8, 0},
      {"A", 10, 0},
      {":", 36, 0},  // the bytes around the digit and letter ranges are no digits
      {"@", 36, 0},
      {"[", 36, 0},
      {"/", 10, 0},
      {"\xC1", 36, 0},  // a high byte is no digit, whatever its sign as a char
      {"5", 0, 0},
      {"000", 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " base " + std::to_string(row.base));
    EXPECT_EQ(parse_number(row.text, row.base), row.expected);
  }
}

TEST_F(Token, SwitchCharacterComesFromThePlatform) {
  EXPECT_EQ(get_switch_char(), 0);  // this platform keeps none
  EXPECT_FALSE(is_switch_char(0));  // so nothing matches, the zero byte included
  EXPECT_FALSE(is_switch_char('/'));
  g_os_seam.switch_char = '-';
  EXPECT_EQ(get_switch_char(), '-');
  EXPECT_TRUE(is_switch_char('-'));
  EXPECT_TRUE(is_switch_char('-' + 256));  // only the low 8 bits count
  EXPECT_FALSE(is_switch_char('/'));
}

TEST_F(Token, PathSeparatorUnlessItIsTheSwitch) {
  struct Row {
    uint8_t switch_char;
    int c;
    bool expected;
  };
  const Row rows[] = {
      {0, '/', true},   {0, '\\', true},     {'/', '/', false},    {'/', '\\', true},
      {'-', '/', true}, {'\\', '\\', false}, {'\\', '/', true},    {0, ':', false},
      {0, 'A', false},  {0, 0, false},       {0, '/' + 256, true}, {0, '/' | 0x80, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.switch_char) + " / " + std::to_string(row.c));
    g_os_seam.switch_char = row.switch_char;
    EXPECT_EQ(is_path_separator(row.c), row.expected);
  }
}

TEST_F(Token, FilenameChar) {
  struct Row {
    uint8_t switch_char;
    int c;
    int expected;
  };
  const Row rows[] = {
      {0, 'a', 'A'},
      {0, 'z', 'Z'},
      {0, 'Q', 'Q'},
      {0, '.', '.'},
      {0, ' ', ' '},
      {0, 225, 'A'},
      {0, static_cast<char>(225), 'A'},
      {'/', '/', '$'},
      {0, '/', '$'},
      {0, '\\', '$'},
      {0, 0xAF, '$'},
      {'-', '-', '$'},
      {0, '-', '-'},
      {0, 31, '$'},
      {0, 0, '$'},
      {0, 127, '$'},
      {0, 255, '$'},
      {0, 0xA1, '!'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.switch_char) + " / " + std::to_string(row.c));
    g_os_seam.switch_char = row.switch_char;
    EXPECT_EQ(filename_char(row.c), row.expected);
  }
}

TEST_F(Token, HasWildcard) {
  struct Row {
    const char* text;
    bool expected;
  };
  const Row rows[] = {{"*.LXT", true}, {"NAME.LXT", false}, {"NAME.?XT", true}, {"", false}, {"A*", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(has_wildcard(row.text), row.expected);
  }
}

TEST_F(Token, CollectSwitches) {
  struct Row {
    uint8_t switch_char;
    const char* src;
    size_t size;
    const char* expected;
  };
  const Row rows[] = {
      {'/', "ENGLISH /a/b", 16, "AB"},
      {0, "ENGLISH /a/b", 16, ""},      // no switch character, no switches
      {'/', "ENGLISH /a /b", 16, "A"},  // the first byte after a pair that is no switch ends it
      {'/', "NAME/", 16, ""},           // a switch at the very end adds nothing
      {'/', "/a/\0/b", 16, "A"},        // and nothing behind the terminator is read
      {'/', "/a/", 16, "A"},
      {'-', "-x-Y", 16, "XY"},
      {'/', "NAME", 16, ""},
      {'/', "", 16, ""},
      {'/', "/a/b/c", 3, "AB"},  // cut to what fits
      {'/', "/a/b", 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.src);
    g_os_seam.switch_char = row.switch_char;
    Guarded dst(row.size);
    collect_switches(dst.span(), row.src);
    EXPECT_EQ(dst.text(), row.expected);
    EXPECT_TRUE(dst.tail_untouched());
  }
}

TEST_F(Token, SplitPath) {
  struct Row {
    uint8_t switch_char;
    const char* src;
    size_t size;
    const char* directory;
    size_t name;  // offset of the file-name part in src
  };
  const Row rows[] = {
      {0, "C:\\DIR\\NAME.LXT", 32, "C:\\DIR\\", 7},
      {0, "DIR/SUB\\NAME", 32, "DIR/SUB\\", 8},  // both separators
      {0, "C:NAME", 32, "C:", 2},
      {0, "NAME.LXT", 32, "", 0},
      {0, "DIR\\", 32, "DIR\\", 4},
      {0, "", 32, "", 0},
      {'/', "DIR\\NAME/X", 32, "DIR\\", 4},  // the token ends at the switch
      {'/', "A/B", 32, "", 0},
      {0, "A:B C:D", 32, "A:", 2},        // only the token is searched
      {0, "LONGDIR\\NAME", 4, "LON", 8},  // cut, position still right
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.src);
    g_os_seam.switch_char = row.switch_char;
    Guarded dst(row.size);
    EXPECT_EQ(split_path(dst.span(), row.src), row.src + row.name);
    EXPECT_EQ(dst.text(), row.directory);
    EXPECT_TRUE(dst.tail_untouched());
  }
}

}  // namespace
