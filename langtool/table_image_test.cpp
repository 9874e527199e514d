// Tests of the table image: the layout check on files built by the shared
// table builder, cut, changed and padded, and on the golden tables of the
// bundled example, where it must agree with the shared table reader.
#include "table_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "langtool_tables.h"
#include "reset.h"
#include "support.h"
#include "text.h"

namespace {

// Appends the low byte first, as the table's entries are stored: 2006 (0x07D6) becomes D6 07.
void put_le16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

// Adds the two CRC bytes behind the data. They have to be there even for a layout fault, because
// table_check takes the last two bytes of any file as the trailer; without them the end of the
// string block would be read as the CRC.
std::string seal(const std::string& file) { return support::table_sealed(file); }

// ---------------------------------------------------------------------------
// The layout check.

using TableCheckTest = LangtoolUnit;

// The highest ID comes from the number of entries, which run from ID 0 without gaps, while strings
// and block_bytes are taken from the block alone. So IDs 1 and 3 give highest 3 but two strings,
// and "Hello" and "Hi" with their terminators take 6 + 3 = 9 bytes. The row with ID 0 behind ID 1
// shows why the block start is found from the end marker and not from the first entry.
TEST_F(TableCheckTest, PassesTablesLaidOutAsTheCompilerWritesThem) {
  struct Row {
    const char* what;
    std::string file;
    uint16_t highest, strings, block_bytes;
  };
  const Row rows[] = {
      {"no strings: one entry, the marker, the trailer", tool_table({}), 0, 0, 0},
      {"two strings, IDs 0 and 2 without one", tool_table({{1, "Hello"}, {3, "Hi"}}), 3, 2, 9},
      {"ID 0 has a string of its own, not the first", tool_table({{1, "one"}, {0, "zero"}}), 1, 2, 9},
      {"highest ID 999", tool_table({{999, "last"}}), 999, 1, 5},
      {"an ID given twice leaves its first string in the block", tool_table({{2, "a"}, {1, "b"}, {2, "c"}}),
       2, 3, 6},
      {"the empty string", tool_table({{4, ""}}), 4, 1, 1},
      {"an identity of 22 characters has no zero byte", tool_table({{1, "x"}}, std::string(30, 'I')), 1, 1,
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(row.file.size() >= 262, true);
    const TableCheck check = table_check(bytes_of(row.file));
    EXPECT_TRUE(check.ok) << check.offset << ": " << check.message.data();
    EXPECT_EQ(check.highest, row.highest);
    EXPECT_EQ(check.strings, row.strings);
    EXPECT_EQ(check.block_bytes, row.block_bytes);
  }
  // The smallest table: 256 header bytes, one entry, the marker and the trailer, 2 bytes each.
  EXPECT_EQ(tool_table({}).size(), 262u);
}

// Each row breaks one rule of a good table and names the offset and some words of the message
// expected, so a fault caught by the wrong check does not pass.
TEST_F(TableCheckTest, ReportsTheFirstFaultWithItsOffset) {
  // Base: H = 3, entries at 256..263, marker at 264, block "Hello\0Hi\0" at
  // 266..274, trailer at 275.
  const std::string base = tool_unsealed_table({{1, "Hello"}, {3, "Hi"}});
  ASSERT_EQ(base.size(), 275u);
  struct Row {
    const char* what;
    std::function<void(std::string&)> change;
    uint32_t offset;
    const char* words;
  };
  // Entry values count from offset 256: 8 leads to 264, the marker; 19 to 275, the trailer; 11 to
  // 267, behind the 'H'. With the marker at 264 gone, the search reads on through the block in
  // steps of two and gives up at 274, where a word would run into the trailer. With an early
  // marker at 258 the block seems to start at 260; entry 0 still leads to 266, and the byte before
  // that is 0xFF, not zero.
  const Row rows[] = {
      {"no 0x1A in the notice area", [](std::string& f) { std::fill(f.begin(), f.begin() + 230, 'n'); }, 0,
       "no end-of-text byte"},
      {"text behind the 0x1A", [](std::string& f) { f[200] = 'x'; }, 200, "follows the notice's end-of-text"},
      {"identity text after its zero fill", [](std::string& f) { f[250] = 'x'; }, 250, "identity field"},
      {"format word 2", [](std::string& f) { support::table_put16(f, 252, 2); }, 252, "format word is 2"},
      {"byte 255 not zero", [](std::string& f) { f[255] = 7; }, 255, "must be zero"},
      {"no entry before the end marker", [](std::string& f) { support::table_put16(f, 256, 0xFFFF); }, 256,
       "has no entry"},
      {"no end marker", [](std::string& f) { support::table_put16(f, 264, 0x1234); }, 274,
       "no end marker 0xFFFF between"},
      {"1001 entries",
       [&](std::string& f) {
         f = tool_header();
         // IDs 0 to 1000 make 1001 entries, so offset 2256, the last place a marker may stand,
         // holds an entry. The check stops there and never follows the value 2006.
         for (int id = 0; id <= 1000; ++id) put_le16(f, 2006);
         // The length of 4 takes in the literal's own terminator: the marker, then the string "x"
         // with its zero.
         f += std::string("\xFF\xFFx", 4);
       },
       2256, "behind 1000 entries"},
      {"an early end marker leaves entry 0 in the middle of a string",
       [](std::string& f) { support::table_put16(f, 258, 0xFFFF); }, 256, "middle of a string"},
      {"entry 0 into the offset table", [](std::string& f) { support::table_put16(f, 256, 2); }, 256,
       "outside the string block"},
      {"entry into the offset table", [](std::string& f) { support::table_put16(f, 262, 8); }, 262,
       "outside the string block"},
      {"entry into the trailer", [](std::string& f) { support::table_put16(f, 262, 19); }, 262,
       "outside the string block"},
      {"entry into a string", [](std::string& f) { support::table_put16(f, 262, 11); }, 262,
       "middle of a string"},
      {"block not ending in zero", [](std::string& f) { f[274] = '!'; }, 274, "does not end with a zero"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh copy for each row keeps the changes from adding up; sealing comes after the change,
    // so the trailer fits the changed bytes.
    std::string file = base;
    row.change(file);
    const TableCheck check = table_check(bytes_of(seal(file)));
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.offset, row.offset);
    EXPECT_NE(std::string(check.message.data()).find(row.words), std::string::npos) << check.message.data();
  }
  std::string bad_crc = seal(base);
  // Flips one bit in the second trailer byte. The fault is still reported at 275, where the
  // trailer starts, not at the byte that differs.
  bad_crc[276] ^= 1;
  const TableCheck crc = table_check(bytes_of(bad_crc));
  EXPECT_EQ(crc.offset, 275u);
  EXPECT_NE(std::string(crc.message.data()).find("CRC"), std::string::npos);
}

// The long file is all zeros and would also fail the notice check at offset 0; the expected offset
// shows that size is judged first. The short one lacks a single byte of the smallest table's 262.
TEST_F(TableCheckTest, SizeLimitsAreFaults) {
  const std::string long_file(kTableMaxBytes + 1, '\0');
  const TableCheck too_long = table_check(bytes_of(long_file));
  EXPECT_FALSE(too_long.ok);
  EXPECT_EQ(too_long.offset, kTableMaxBytes);
  const std::string short_file = tool_table({}).substr(0, 261);
  const TableCheck too_short = table_check(bytes_of(short_file));
  EXPECT_FALSE(too_short.ok);
  EXPECT_EQ(too_short.offset, 261u);
}

// Exact-size copies, so that a sanitizer build sees any read past the data.
TEST_F(TableCheckTest, EveryTruncationFailsWithinTheData) {
  const std::string whole = tool_table({{1, "Hello"}, {2, ""}, {5, "there"}});
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const TableCheck check = table_check(part);
    EXPECT_FALSE(check.ok);
    // The bound includes length itself: a file that is too short is reported at the offset where
    // it ends.
    EXPECT_LE(check.offset, length);
    EXPECT_GT(text_length(check.message.data()), 0);
  }
}

// CRC-16 catches every change of one byte, so no such change may pass.
TEST_F(TableCheckTest, AnyChangedByteIsCaught) {
  const std::string whole = tool_table({{1, "Hello"}, {3, "Hi"}});
  std::mt19937 random(5);
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string changed = whole;
    // The mask lies between 1 and 255, never 0, so the byte really changes. The fixed seed repeats
    // the same changes on every run.
    changed[at] = static_cast<char>(changed[at] ^ static_cast<char>(1 + random() % 255));
    const std::vector<uint8_t> exact(changed.begin(), changed.end());
    EXPECT_FALSE(table_check(exact).ok) << "byte " << at;
  }
}

// Sizes run from 0 to 1199 bytes, so some files end before the size check lets them through. In
// odd rounds the first entry is an even value from 4 to 42, the block start of a table with 1 to
// 20 entries.
TEST_F(TableCheckTest, RandomBytesNeverPassAndStayInside) {
  std::mt19937 random(77);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes(random() % 1200);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    if (round % 2 == 1 && bytes.size() >= 262) {  // a plausible header, so the later checks are reached
      const std::string h = tool_header();
      std::copy(h.begin(), h.end(), bytes.begin());
      bytes[256] = static_cast<uint8_t>(4 + 2 * (random() % 20));
      bytes[257] = 0;
    }
    const TableCheck check = table_check(bytes);
    EXPECT_FALSE(check.ok);
    EXPECT_LE(check.offset, bytes.size());
  }
}

// The golden tables of the bundled example pass, with the figures the shared
// reader finds in them.
TEST_F(TableCheckTest, GoldenTablesPassWithTheReadersFigures) {
  // The expected figures come from a separate reader, which must itself find no fault before its
  // reading is used.
  for (const char* name : {"golden/ENGLISH.SLN", "golden/ENGLISH.CLN"}) {
    SCOPED_TRACE(name);
    const std::string file = support::data_file(name);
    const support::TableReading reading = support::read_table(file);
    ASSERT_EQ(reading.fault, "");
    const TableCheck check = table_check(bytes_of(file));
    EXPECT_TRUE(check.ok) << check.offset << ": " << check.message.data();
    EXPECT_EQ(check.highest, reading.highest);
    EXPECT_EQ(check.strings, reading.string_count);
    EXPECT_EQ(check.block_bytes, reading.block.size());
    // The entries cover all IDs from 0 to the highest, so the strings are compared for IDs without
    // one of their own as well.
    for (uint16_t id = 0; id <= check.highest; ++id)
      EXPECT_STREQ(table_string(bytes_of(file), table_entry(bytes_of(file), id)), reading.strings[id].c_str())
          << "ID " << id;
  }
}

}  // namespace
