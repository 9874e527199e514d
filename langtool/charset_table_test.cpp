// The Windows build's code-page tables against the iconv conversions of the
// Linux build (charset.cpp), which they must match answer for answer: every
// byte and every character of the Basic Multilingual Plane of every page,
// every name, and the faults and offsets when a text is cut short. Linux
// only: it needs glibc's iconv beside the tables.
#include "charset_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "charset.h"

namespace {

std::string utf8_of(uint32_t c) {
  std::array<char, 5> s{};
  if (c < 0x80) {
    s[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    s[0] = static_cast<char>(0xC0 | c >> 6);
    s[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s[0] = static_cast<char>(0xE0 | c >> 12);
    s[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return s.data();
}

// One text both ways into a destination of `size` bytes: same fault,
// offset, character, length and bytes.
void expect_same(const Charset& iconv_page, const CharsetPage& table, const std::string& text, size_t size,
                 bool from_utf8) {
  std::vector<char> a(size + 1, 'x');  // one byte more: a write past `size` shows
  std::vector<char> b(size + 1, 'x');
  const std::span<char> da(a.data(), size);
  const std::span<char> db(b.data(), size);
  const Conversion x = from_utf8 ? charset_from_utf8(iconv_page, text.c_str(), da)
                                 : charset_to_utf8(iconv_page, text.c_str(), da);
  const Conversion y = from_utf8 ? charset_table_from_utf8(table, text.c_str(), db)
                                 : charset_table_to_utf8(table, text.c_str(), db);
  ASSERT_EQ(static_cast<int>(x.fault), static_cast<int>(y.fault));
  ASSERT_EQ(x.at, y.at);
  ASSERT_EQ(x.character, y.character);
  ASSERT_EQ(x.length, y.length);
  if (size > 0) {
    ASSERT_EQ(std::string(a.data()), std::string(b.data()));
  }
  ASSERT_EQ(b[size], 'x');
}

// The first name of each page, as the generator wrote them.
std::vector<const CharsetName*> first_names() {
  std::vector<const CharsetName*> firsts(g_charset_pages.size(), nullptr);
  for (const CharsetName& n : g_charset_names) {
    if (n.page != kNotAsciiPage && firsts[static_cast<size_t>(n.page)] == nullptr)
      firsts[static_cast<size_t>(n.page)] = &n;
  }
  return firsts;
}

// One test per page, so ctest runs them side by side.
class CharsetPageTest : public ::testing::TestWithParam<size_t> {};

TEST_P(CharsetPageTest, EveryByteAndCharacterAsIconv) {
  const CharsetName* name = first_names()[GetParam()];
  ASSERT_NE(name, nullptr) << "a page no name leads to";
  const CharsetPage& table = g_charset_pages[GetParam()];
  Charset page;
  ASSERT_EQ(charset_open(page, name->name), CharsetOpen::kOk);
  for (uint32_t byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    ASSERT_NO_FATAL_FAILURE(expect_same(page, table, std::string(1, static_cast<char>(byte)), 8, false));
  }
  for (uint32_t c = 1; c < 0x10000; c = c == 0xD7FF ? 0xE000 : c + 1) {
    SCOPED_TRACE(c);
    ASSERT_NO_FATAL_FAILURE(expect_same(page, table, utf8_of(c), 8, true));
  }
  ASSERT_NO_FATAL_FAILURE(expect_same(page, table, "\xF0\x9F\x98\x80", 8, true));  // past 16 bits
  charset_close(page);
}

std::string page_test_name(const ::testing::TestParamInfo<size_t>& info) {
  const CharsetName* name = first_names()[info.param];
  std::string s = name != nullptr ? name->name : "unnamed";
  for (char& c : s) c = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ? c : '_';
  return s + "_" + std::to_string(info.param);
}

// Every page with a table (UTF-8 has none: FaultsAndShortDestinationsAsIconv takes it).
std::vector<size_t> table_pages() {
  std::vector<size_t> pages;
  for (size_t i = 0; i < g_charset_pages.size(); ++i) {
    if (!g_charset_pages[i].utf8) pages.push_back(i);
  }
  return pages;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, CharsetPageTest, ::testing::ValuesIn(table_pages()), page_test_name);

// Texts with a fault inside, into every size of destination from none to
// enough: where a conversion stops, and what it says, must not differ.
TEST(CharsetTable, FaultsAndShortDestinationsAsIconv) {
  struct Row {
    const char* charset;
    std::string text;
    bool from_utf8;
  };
  const Row rows[] = {
      {"CP437", "ab\x84\x04\xDB z", false},
      {"CP1252", "ok\x80\x81 no", false},            // 0x81 unmapped after a mapped one
      {"CP1252", "\xE2\x82\xAC\xC2\x81 no", true},   // U+0081 has no byte there
      {"CP437", "a\xE2\x90\x84\xC3\xA4\xC3", true},  // EOT stand-in, then a cut sequence
      {"CP437", "a\xED\xA0\x80z", true},             // a surrogate
      {"CP437", "\xC3\xA4\xE2\x82\xAC", true},       // the euro sign: none in CP437
      {"ISO-8859-1", "\xC2\x85\xC3\xBF\xC4\x80", true},
      {"KOI8-R", "\xC1\xFF\x9A", false},
      {"UTF-8", "a\xC3\xA9\x04\xE2\x82\xAC\xF0\x9F\x98\x80\xFF", false},
      {"UTF-8", "a\xC3\xA9\xE2\x90\x84\xF0\x9F\x98\x80\xC0\xAF", true},
      {"UTF-8", "\xF4\x90\x80\x80", true},
      {"UTF-8", "\xE2\x82", false},
      {"UTF-8", "a\xF8\x88\x80\x80\x80z\xF4\x90\x80\x80", true},  // iconv passes these on
      {"UTF-8", "\xF4\x90\x80\x80\xED\xA0\x80", false},
      {"CP437", "a\xF8\x88\x80\x80\x80", true},
      {"CP437", "a\xF0\x8F\xBF\xBF", true},  // overlong
      {"VISCII", "a\x02", true},             // an ASCII control the page lacks
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.charset) + " " + row.text);
    Charset page;
    ASSERT_EQ(charset_open(page, row.charset), CharsetOpen::kOk);
    bool not_ascii = true;
    const CharsetPage* table = charset_table_find(row.charset, &not_ascii);
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(not_ascii);
    for (size_t size = 0; size <= 4 * row.text.size() + 1; ++size) {
      SCOPED_TRACE(size);
      ASSERT_NO_FATAL_FAILURE(expect_same(page, *table, row.text, size, row.from_utf8));
    }
    charset_close(page);
  }
}

// Every name the tables hold is one iconv opens, with the same answer; a
// name is compared as iconv compares it.
TEST(CharsetTable, NamesAsIconv) {
  for (const CharsetName& n : g_charset_names) {
    SCOPED_TRACE(n.name);
    Charset page;
    EXPECT_EQ(charset_open(page, n.name),
              n.page == kNotAsciiPage ? CharsetOpen::kNotAscii : CharsetOpen::kOk);
    charset_close(page);
  }
  const std::string longer_than_any(300, 'A');  // past the tables' name buffer
  const char* const spellings[] = {"cp437", "Cp 437",    "(CP437)",      "ibm-437",
                                   "utf8",  "ebcdic-us", "NO-SUCH-PAGE", "",
                                   "()",    "CP1255",    "EUC-JP",       longer_than_any.c_str()};
  for (const char* spelling : spellings) {
    SCOPED_TRACE(spelling);
    Charset page;
    const CharsetOpen by_iconv = charset_open(page, spelling);
    charset_close(page);
    bool not_ascii = false;
    const CharsetPage* table = charset_table_find(spelling, &not_ascii);
    const CharsetOpen by_table = table != nullptr ? CharsetOpen::kOk
                                 : not_ascii      ? CharsetOpen::kNotAscii
                                                  : CharsetOpen::kUnknown;
    // The pages no table per byte can give (those that compose a letter
    // with its accent, and the multi-byte ones) are unknown to the tables.
    const bool left_out = std::strcmp(spelling, "CP1255") == 0 || std::strcmp(spelling, "EUC-JP") == 0;
    EXPECT_EQ(by_table, left_out ? CharsetOpen::kUnknown : by_iconv);
  }
}

}  // namespace
