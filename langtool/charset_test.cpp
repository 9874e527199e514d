// Unit tests of the UTF-8 decoder that the PO conversions and the
// diagnostics share.
#include "charset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

TEST(Utf8Character, TakesOnlyWellFormedSequencesInsideTheBound) {
  struct Row {
    const char* name;
    std::string bytes;  // the memory at the start
    size_t left;        // how many of them the caller owns
    uint8_t length;
    uint32_t value;
  };
  const Row rows[] = {
      {"two bytes", "\xC3\xA9", 2, 2, 0xE9},
      {"three bytes", "\xE2\x82\xAC", 3, 3, 0x20AC},
      {"four bytes, the last character", "\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF},
      {"a C1 control is a character", "\xC2\x85", 2, 2, 0x85},
      {"ASCII is no sequence", "A", 1, 0, 0},
      {"cut short by the bound, though memory goes on", "\xE2\x82\xAC", 2, 0, 0},
      {"cut short by the terminator", std::string("\xE2\x82\0", 3), 3, 0, 0},
      {"a lone continuation byte", "\x80\x80", 2, 0, 0},
      {"overlong two bytes", "\xC1\xBF", 2, 0, 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 3, 0, 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 4, 0, 0},
      {"a surrogate", "\xED\xA0\x80", 3, 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 4, 0, 0},
      {"a lead that no character has", "\xF5\x80\x80\x80", 4, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Utf8Character c = utf8_character(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.left);
    EXPECT_EQ(c.length, row.length);
    EXPECT_EQ(c.value, row.value);
  }
  // Nothing left: not even the lead is read (the sanitizer build sees a read
  // past the end of this allocation).
  const auto one = std::make_unique<uint8_t[]>(1);
  one[0] = 0xC3;
  EXPECT_EQ(utf8_character(one.get() + 1, 0).length, 0);
}

}  // namespace
