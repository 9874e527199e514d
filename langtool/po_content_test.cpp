// Unit tests of a board string's PO spelling and of the format flag an
// entry gets.
#include "po_content.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

const std::string kCrPicture = "\xE2\x90\x8D";
const std::string kLfPicture = "\xE2\x90\x8A";
const std::string kBelPicture = "\xE2\x90\x87";

struct SpellCase {
  std::string board;  // UTF-8 of the board's bytes
  std::string po;
};

TEST(PoSpell, LineBreaksAndLoudControlsAndBack) {
  const SpellCase cases[] = {
      {"Hello\r\n", "Hello\n"},
      {"\r\n\r\nMenu\r\n", "\n\nMenu\n"},
      {"a\rb", "a" + kCrPicture + "b"},   // a lone CR
      {"a\nb", "a" + kLfPicture + "b"},   // a lone LF would come back as CR LF
      {"\r\r\n", kCrPicture + "\n"},      // CR before a CR LF
      {"\n\r", kLfPicture + kCrPicture},  // LF CR is no line break
      {"\a\b\v\f", kBelPicture + "\xE2\x90\x88\xE2\x90\x8B\xE2\x90\x8C"},
      {"\x1B[1mNew\x01\x7F\t", "\x1B[1mNew\x01\x7F\t"},  // quiet controls stay bytes
      {"\xC3\xA4\r\n", "\xC3\xA4\n"},
      {"", ""},
  };
  for (const SpellCase& c : cases) {
    SCOPED_TRACE(c.board);
    std::array<char, 64> po{};
    ASSERT_TRUE(po_spell(po, c.board.c_str()));
    EXPECT_EQ(std::string(po.data()), c.po);
    std::array<char, 64> back{};
    ASSERT_TRUE(po_unspell(back, po.data()));
    EXPECT_EQ(std::string(back.data()), c.board);
  }
}

// A translator may write the board's CR LF in a PO editor as it stands.
TEST(PoSpell, CrLfWrittenByHandStaysOne) {
  std::array<char, 16> back{};
  ASSERT_TRUE(po_unspell(back, "a\r\nb\n"));
  EXPECT_EQ(std::string(back.data()), "a\r\nb\r\n");
}

TEST(PoSpell, TooSmallIsRefusedTerminated) {
  std::array<char, 4> small{};
  EXPECT_TRUE(po_spell(small, "\a"));  // its picture's three bytes and the terminator
  EXPECT_FALSE(po_spell(small, "a\a"));
  EXPECT_EQ(small[0], '\0');
  EXPECT_FALSE(po_unspell(small, "ab\n"));
  EXPECT_EQ(small[0], '\0');
}

TEST(PoOctal, ControlBytesOtherThanLfAndTabBecomeEscapes) {
  const std::string in = "msgid \"\x1B[1m\x01\x7F\t\xC3\xA4\"\n";
  std::array<char, 4 * 32> out{};
  const size_t n =
      po_octal_controls(reinterpret_cast<const uint8_t*>(in.data()), in.size(), std::span<char>(out));
  EXPECT_EQ(std::string(out.data(), n), "msgid \"\\033[1m\\001\\177\t\xC3\xA4\"\n");
}

struct FormatCase {
  const char* text;
  PoFormat format;
};

// What C's printf makes of the board's directives (the peer test runs
// msgfmt --check-format over the same rows).
TEST(PoFormat, FlagOfEachDirective) {
  const FormatCase cases[] = {
      {"no directive", PoFormat::kNone},
      {"%d %u %x %X %o", PoFormat::kC},
      {"%5d %-3s %08lx %ld %lu %c %s", PoFormat::kC},
      {"100%%", PoFormat::kC},
      {"%D", PoFormat::kMisleading},   // upper case: no C conversion (or another one)
      {"%S", PoFormat::kMisleading},   // a wide string to C
      {"%C", PoFormat::kMisleading},   // a wide character to C
      {"%a", PoFormat::kMisleading},   // a float to C, a base-36 number to the board
      {"%,d", PoFormat::kMisleading},  // C has no ',' flag
      {"%ls", PoFormat::kMisleading},  // wide to C
      {"%lc", PoFormat::kMisleading},
      {"%+d", PoFormat::kMisleading},   // the board prints "+d"
      {"%.2s", PoFormat::kMisleading},  // the board knows no precision
      {"50%", PoFormat::kMisleading},   // ends inside a directive
      {"%5%", PoFormat::kMisleading},
      {"%y", PoFormat::kMisleading},  // the board prints "y"
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(po_format_of(c.text), c.format);
  }
}

}  // namespace
