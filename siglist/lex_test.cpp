// Unit tests of the lexing scanner's fast finders: the sixteen-byte block
// tests and the skip over plain bytes, held against the byte-by-byte forms
// and the scanner's class table for every byte value at every place of a
// block and of a buffer's last few bytes.
#include "lex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "byte_block.h"

namespace {

using BlockTest = uint32_t (*)(const uint8_t*);

// Each block test against its byte-by-byte form: every byte value at every
// place of a block of another value, which covers NUL, bytes >= 0x80 and the
// neighbours of each range's ends.
TEST(ByteBlock, EachBlockTestMatchesItsBytewiseForm) {
  struct Row {
    const char* name;
    BlockTest fast;
    BlockTest bytewise;
  };
  const Row rows[] = {
      {"any of", block_any_of<'\n', 0x1A, '{', '}', '"', 0x80, 0xFF, 0>,
       block_any_of_bytewise<'\n', 0x1A, '{', '}', '"', 0x80, 0xFF, 0>},
      {"blanks", block_blanks, block_blanks_bytewise},
      {"name starts", block_name_starts, block_name_starts_bytewise},
      {"in range 9..13", block_in_range<9, 13>, block_in_range_bytewise<9, 13>},
      {"in range 0..0x7F", block_in_range<0, 0x7F>, block_in_range_bytewise<0, 0x7F>},
      {"in range 0x80..0xFF", block_in_range<0x80, 0xFF>, block_in_range_bytewise<0x80, 0xFF>},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const uint8_t fill : {uint8_t{'a'}, uint8_t{' '}, uint8_t{0}, uint8_t{0xFF}}) {
      for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < kByteBlock; ++at) {
          std::array<uint8_t, kByteBlock> block{};
          block.fill(fill);
          block[at] = static_cast<uint8_t>(c);
          ASSERT_EQ(row.fast(block.data()), row.bytewise(block.data())) << "byte " << c << " at " << at;
        }
      }
    }
  }
}

// A byte outside `stops`, to fill the buffer around the stop; false when
// every byte stops.
bool plain_byte(uint8_t stops, uint8_t& plain) {
  for (const int c : {int{'a'}, int{' '}, int{'7'}, 0xE9, 0}) {
    if (!lex_stops_at(static_cast<uint8_t>(c), stops)) {
      plain = static_cast<uint8_t>(c);
      return true;
    }
  }
  for (int c = 0; c < 256; ++c) {
    if (!lex_stops_at(static_cast<uint8_t>(c), stops)) {
      plain = static_cast<uint8_t>(c);
      return true;
    }
  }
  return false;
}

// Every set of stops, the modes' own (sixteen bytes a test) and any other
// (a byte a test): a stop at each place of two whole blocks and of the few
// bytes behind them is found there, a plain byte is passed, and a buffer
// without a stop is passed to its very end, never read behind (each buffer
// is a heap block of its exact size, for the sanitizers). Behind the stop
// stands another one, which must not be the one found.
TEST(LexSkipPlain, FindsTheFirstStopOfEverySet) {
  constexpr size_t kLength = 2 * kByteBlock + 5;
  for (int stops = 0; stops < 256; ++stops) {
    const auto set = static_cast<uint8_t>(stops);
    uint8_t plain = 0;
    if (!plain_byte(set, plain)) {
      std::vector<uint8_t> bytes(kLength, 'a');
      EXPECT_EQ(lex_skip_plain(bytes.data(), bytes.data() + kLength, set), bytes.data()) << "stops " << stops;
      continue;
    }
    for (size_t length = 0; length <= kLength; ++length) {  // no stop: passed to the end
      std::vector<uint8_t> bytes(length, plain);
      ASSERT_EQ(lex_skip_plain(bytes.data(), bytes.data() + length, set), bytes.data() + length)
          << "stops " << stops << ", length " << length;
    }
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<uint8_t>(c);
      const bool stop = lex_stops_at(byte, set);
      for (size_t at = 0; at < kLength; ++at) {
        std::vector<uint8_t> bytes(kLength, plain);
        bytes[at] = byte;
        const uint8_t* const end = bytes.data() + kLength;
        const uint8_t* const found = lex_skip_plain(bytes.data(), end, set);
        ASSERT_EQ(found, stop ? bytes.data() + at : end)
            << "stops " << stops << ", byte " << c << " at " << at;
        if (stop && at + 1 < kLength) {
          bytes[at + 1] = byte;  // a second stop behind the first
          ASSERT_EQ(lex_skip_plain(bytes.data(), end, set), bytes.data() + at);
          ASSERT_EQ(lex_skip_plain(bytes.data() + at + 1, end, set), bytes.data() + at + 1);
        }
      }
    }
  }
}

}  // namespace
