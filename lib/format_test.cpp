#include "format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "file_table.h"
#include "os.h"
#include "pool.h"
#include "reset.h"
#include "support.h"

namespace {

class Format : public ::testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
};

struct Row {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

// Formats into a roomy buffer and checks that the result counts what was stored.
std::string format_into_roomy(const char* format, const std::vector<FormatArg>& args) {
  std::array<char, 1024> out;
  out.fill('#');
  uint16_t stored = format_text(out, format, args);
  std::string text(out.data());
  EXPECT_EQ(stored, text.size());
  return text;
}

void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(format_into_roomy(row.format, row.args), row.expected);
  }
}

// The layouts the programs' messages and the log columns depend on.
TEST_F(Format, DirectiveEdgeCases) {
  expect_rows({
      {"%d", {-5}, "-5"},
      {"%6d", {-42}, "   -42"},
      {"%05d", {-42}, "00-42"},
      {"%03d", {7}, "007"},
      {"%-3d", {5}, "5  "},
      {"%-05d", {3}, "3    "},
      {"%u", {-1}, "65535"},
      {"%x", {255}, "FF"},
      {"%x", {-1}, "FFFF"},
      {"%o", {8}, "10"},
      {"%a", {35}, "Z"},
      {"%a", {36}, "10"},
      {"%la", {1295}, "ZZ"},
      {"%,d", {999}, "999"},
      {"%,d", {1000}, "1,000"},
      {"%,d", {-1234}, "-1,234"},
      {"%8,d", {1000}, "   1,000"},
      {"%8,d", {0x9C40}, " -25,536"},
      {"%8,lu", {43210}, "  43,210"},
      {"%,lu", {1234567}, "1,234,567"},
      {"%08,d", {1234}, "0001,234"},
      {"%,x", {0xABCD}, "A,BCD"},
      {"%,lo", {2097151}, "7,777,777"},
      {"%lu", {2147483649u}, "*1"},
      {"%8lu", {2147483649u}, "       *1"},
      {"%lx", {4294967295u}, "*7FFFFFFF"},
      {"%ld", {INT32_MIN}, "*0"},
      {"%5ld", {INT32_MIN}, "   *0"},
      {"%ld", {-70000}, "-70000"},
      {"%ld", {2147483647}, "2147483647"},
      {"%c", {'S'}, "S"},
      {"%3c", {'S'}, "  S"},
      {"%3c", {0}, "  "},
      {"%5s", {"ab"}, "   ab"},
      {"%-5s", {"ab"}, "ab   "},
      {"%05s", {"ab"}, "000ab"},
      {"%%", {}, "%"},
      {"%5q", {}, "q"},
      {"%2d", {12345}, "12345"},
      {"%cM%-3d  ", {'S', 12}, "SM12   "},
      {"SM%03d", {5}, "SM005"},
  });
}

TEST_F(Format, PartsOutOfOrderAreNotRecognised) {
  expect_rows({
      {"%l,d%d", {7}, ",d7"},  // the ',' ends the directive and takes no argument
      {"%L", {7}, "L"},        // only a lower-case l is the flag
      {"%-,5d", {7}, "5d"},    // the width may not follow ','
      {"%,-5d", {7}, "-5d"},
      {"%0-5d", {7}, "-5d"},  // nor may '-' follow '0'
      {"%l%d", {7}, "%d"},    // the second % is the letter, so no argument is taken
  });
}

TEST_F(Format, ArgumentWidths) {
  expect_rows({
      {"%d", {70000}, "4464"},  // only the low 16 bits without l
      {"%d", {32768}, "-32768"},
      {"%d", {-32768}, "-32768"},
      {"%u", {-32768}, "32768"},
      {"%lu", {70000}, "70000"},
      {"%ld", {-1}, "-1"},
      {"%lx", {-1}, "*7FFFFFFF"},
      {"%lu", {-1}, "*2147483647"},
      {"%c", {0x141}, "A"},  // the low byte is the character
      {"%lc%ls", {'x', "yz"}, "xyz"},
      {"%d", {0}, "0"},
      {"%lx", {0}, "0"},
  });
}

TEST_F(Format, LettersInEitherCaseAndDigitsInUpperCase) {
  expect_rows({
      {"%D %U %X %O %A %C %S", {-1, -1, 0xbeef, 8, 46655, 'c', "s"}, "-1 65535 BEEF 10 ZZZ c s"},
      {"%Q%q", {}, "Qq"},
      {"%,a", {-1}, "1,EKF"},  // grouping holds in every base
      {"%,lo", {01000}, "1,000"},
      {"%,lx", {0x7FFFFFFF}, "7F,FFF,FFF"},
      {"%,u", {-1}, "65,535"},
      {"%-8,d|", {-1000}, "-1,000  |"},
  });
}

TEST_F(Format, PlainTextAndHighBytesPassThrough) {
  expect_rows({
      {"", {}, ""},
      {"plain\r\n", {}, "plain\r\n"},
      {"\xE1%s\xFF", {"\x81\x9A"}, "\xE1\x81\x9A\xFF"},
      {"%c", {0xE1}, "\xE1"},
      {"[%s]=[%d]", {"key", 3}, "[key]=[3]"},
  });
}

// The width is read as a 16-bit signed count: one read as negative adds
// nothing, however far the text lowers it.
TEST_F(Format, WidthWrapsAtSixteenBits) {
  expect_rows({
      {"%32768d", {1}, "1"},
      {"%32768d", {-1}, "-1"},
      {"%65535s", {"ab"}, "ab"},
      {"%65538d", {1}, " 1"},
      {"%0d", {1}, "1"},
  });
}

TEST_F(Format, ReturnsTheCountStored) {
  std::array<char, 32> out;
  EXPECT_EQ(format_text(out, "%8,lu", std::array<FormatArg, 1>{43210}), 8);
  EXPECT_STREQ(out.data(), "  43,210");
  EXPECT_EQ(buf_print(out, "%s-%d", "ab", 12), 5);
  EXPECT_STREQ(out.data(), "ab-12");
}

TEST_F(Format, MissingOrMismatchedArgumentsReadAsZeroOrEmpty) {
  expect_rows({
      {"%d|%s|%c|%lx|%5s|", {}, "0|||0|     |"},
      {"%d %s!", {"text", 5}, "0 !"},  // each still takes its place in the list
      {"%s %d %d", {"a", 1}, "a 1 0"},
      {"%s", {static_cast<const char*>(nullptr)}, ""},
  });
  FormatArg emptied("text");
  emptied.text = nullptr;  // the record is open, so a caller may leave it so
  EXPECT_EQ(format_into_roomy("[%s]", {emptied}), "[]");
}

TEST_F(Format, FormatEndingInsideADirectiveEndsTheOutput) {
  expect_rows({
      {"ab%", {}, "ab"},
      {"ab%-08,l", {5}, "ab"},
      {"ab%12", {5}, "ab"},
  });
  std::array<char, 8> out;
  EXPECT_EQ(format_text(out, nullptr, {}), 0);
  EXPECT_STREQ(out.data(), "");
}

// What callers are told of a directive is what the formatter does with it:
// for every letter, format_conversion names the argument it takes (a text
// argument reads as 0 for a number, and a character 0 shows nothing), and
// format_read_directive stops where the formatter does.
TEST_F(Format, ConversionsAsCallersSeeThem) {
  for (int c = 1; c < 256; ++c) {
    const std::string letter(1, static_cast<char>(c));
    SCOPED_TRACE(c);
    FormatDirective d;
    const char* behind = format_read_directive(letter.c_str(), d);
    if (c == '-' || c == ',' || c == 'l' || (c >= '0' && c <= '9')) {
      EXPECT_NE(d.letter, letter[0]);  // a flag or width, read as such
      continue;
    }
    EXPECT_EQ(d.letter, letter[0]);
    EXPECT_EQ(behind, letter.c_str() + 1);
    const std::string out = format_into_roomy(("[%" + letter + "]").c_str(), {"Q"});
    switch (format_conversion(letter[0])) {
      case FormatConversion::kText:
        EXPECT_EQ(out, "[Q]");
        break;
      case FormatConversion::kNumber:
        EXPECT_EQ(out, "[0]");
        break;
      case FormatConversion::kCharacter:
        EXPECT_EQ(out, "[]");
        break;
      case FormatConversion::kNone:
        EXPECT_EQ(out, "[" + letter + "]");
        break;
    }
  }
  FormatDirective d;
  const char* text = "-08,lX tail";
  EXPECT_EQ(format_read_directive(text, d), text + 6);
  EXPECT_TRUE(d.left && d.zero && d.group && d.wide);
  EXPECT_EQ(d.width, 8);
  EXPECT_EQ(d.letter, 'X');
}

// Each expansion is cut at the end of the buffer; the terminator always fits
// and nothing past the given span is touched.
TEST_F(Format, CutsAtTheOutputBuffer) {
  struct Cut {
    const char* format;
    std::vector<FormatArg> args;
    size_t size;
    const char* expected;
  };
  const std::vector<Cut> cuts = {
      {"abcdef", {}, 4, "abc"}, {"abc", {}, 4, "abc"},       {"abcd", {}, 4, "abc"},
      {"x%8d", {5}, 5, "x   "}, {"%-8d", {5}, 4, "5  "},     {"%d", {-12345}, 4, "-12"},
      {"%lx", {-1}, 3, "*7"},   {"%s", {"longer"}, 3, "lo"}, {"%,ld", {1234567}, 6, "1,234"},
      {"anything", {}, 1, ""},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(std::string(cut.format) + " into " + std::to_string(cut.size));
    std::array<char, 16> storage;
    storage.fill('#');
    uint16_t stored = format_text(std::span<char>(storage.data(), cut.size), cut.format, cut.args);
    EXPECT_STREQ(storage.data(), cut.expected);
    EXPECT_EQ(stored, std::string(cut.expected).size());
    for (size_t i = cut.size; i < storage.size(); ++i) EXPECT_EQ(storage[i], '#') << "byte " << i;
  }
}

TEST_F(Format, EmptyOutputIsLeftAlone) {
  char guard = '#';
  EXPECT_EQ(format_text(std::span<char>(&guard, 0), "abc%d", std::array<FormatArg, 1>{5}), 0);
  EXPECT_EQ(guard, '#');
}

// One directive's text is built in a 300-character work buffer: a string is
// cut at 299 characters, while fill goes straight to the output.
TEST_F(Format, CutsAStringAtTheWorkBuffer) {
  const std::string long_text(400, 'x');
  const std::vector<FormatArg> args = {long_text.c_str()};
  EXPECT_EQ(format_into_roomy("%s", args), std::string(299, 'x'));
  EXPECT_EQ(format_into_roomy("[%305s]", args), "[" + std::string(6, ' ') + std::string(299, 'x') + "]");
  EXPECT_EQ(format_into_roomy("%-400s|", {"ab"}), "ab" + std::string(398, ' ') + "|");
  EXPECT_EQ(format_into_roomy("%s%s", {"ab", long_text.c_str()}), "ab" + std::string(299, 'x'));
}

// Console tests read what reached file descriptor 1; os_putc goes through the
// C runtime's buffer, so flush before reading.
std::string end_capture() {
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST_F(Format, ConPrintShowsTheText) {
  testing::internal::CaptureStdout();
  con_print("SM%03d\r\n", 5);
  con_print("no arguments\r\n");
  con_putc('!');
  con_putc(-31);  // a signed char of the code page's upper half
  EXPECT_EQ(end_capture(), "SM005\r\nno arguments\r\n!\xE1");
}

TEST_F(Format, ConPrintHoldsAtMost299Characters) {
  const std::string a(200, 'a'), b(200, 'b');
  testing::internal::CaptureStdout();
  con_print("%s%s", a.c_str(), b.c_str());
  EXPECT_EQ(end_capture(), a + std::string(99, 'b'));
}

TEST_F(Format, LogPrintWithoutALogShowsOnlyOnTheConsole) {
  const std::string a(250, 'a'), b(250, 'b');
  testing::internal::CaptureStdout();
  log_print("%s%s", a.c_str(), b.c_str());  // 399 characters fit its buffer
  log_print("Total %8,u\r\n", 12345);
  EXPECT_EQ(end_capture(), a + std::string(149, 'b') + "Total   12,345\r\n");
}

class FormatLog : public Format {
 protected:
  void SetUp() override {
    Format::SetUp();
    pool_init(pool_storage_);
    ASSERT_NE(file_table_init(1), 0u);
  }
  alignas(kPoolAlign) std::array<uint8_t, 4096> pool_storage_{};
  support::TempDir dir_;
};

TEST_F(FormatLog, LogPrintWritesTheSameBytesToTheLog) {
  int16_t slot = file_create(dir_.file("RUN.LOG").c_str(), 2);
  ASSERT_NE(slot, kNoSlot);
  log_set_slot(slot);
  testing::internal::CaptureStdout();
  log_print("%-24s%8,lu\r\n", "Strings", 43210);
  log_print("\xE1 %c%s\r\n", 'X', "");
  std::string console = end_capture();
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(console, "Strings" + std::string(17 + 2, ' ') + "43,210\r\n\xE1 X\r\n");
  EXPECT_EQ(support::read_file(dir_.file("RUN.LOG")), console);
}

// A log write that comes up short leaves the console copy whole.
TEST_F(FormatLog, FailingLogWriteStillShowsOnTheConsole) {
  int16_t slot = file_create(dir_.file("SHORT.LOG").c_str(), 2 | kRawRequest);
  ASSERT_NE(slot, kNoSlot);
  log_set_slot(slot);
  g_os_seam.write_budget = 4;
  testing::internal::CaptureStdout();
  log_print("%s\r\n", "a longer line");
  EXPECT_EQ(end_capture(), "a longer line\r\n");
  g_os_seam.write_budget = -1;
  EXPECT_EQ(file_close(slot), 0);
  EXPECT_EQ(support::read_file(dir_.file("SHORT.LOG")), "a lo");
}

// A line the log lost is remembered with its reason, also when later writes
// find room again and the close succeeds: the log has a hole all the same.
TEST_F(FormatLog, ALostLineIsRememberedThoughLaterOnesGetThrough) {
  int16_t slot = file_create(dir_.file("HOLE.LOG").c_str(), 2 | kRawRequest);
  ASSERT_NE(slot, kNoSlot);
  log_set_slot(slot);
  testing::internal::CaptureStdout();
  log_print("first\r\n");
  EXPECT_FALSE(g_log_slot.cut);
  g_os_seam.write_budget = 0;
  log_print("lost\r\n");
  g_os_seam.write_budget = -1;  // room again
  log_print("last\r\n");
  EXPECT_EQ(end_capture(), "first\r\nlost\r\nlast\r\n");
  EXPECT_TRUE(g_log_slot.cut);
  EXPECT_STREQ(g_log_slot.cut_reason, "No space left on device");
  EXPECT_EQ(file_close(slot), 0);
  EXPECT_EQ(support::read_file(dir_.file("HOLE.LOG")), "first\r\nlast\r\n");
  log_set_slot(kNoSlot);
  EXPECT_FALSE(g_log_slot.cut);  // a new log starts whole
}

TEST_F(Format, ResetForgetsTheLogSlot) {
  log_set_slot(3);
  EXPECT_EQ(g_log_slot.slot, 3);
  format_reset();
  EXPECT_EQ(g_log_slot.slot, kNoSlot);
}

}  // namespace
