// Unit tests of the line reader with line numbers that check and compare
// share: pieces as the compiler takes them, numbered by file line.
#include "source_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "file_table.h"
#include "pool.h"
#include "reset.h"
#include "support.h"

namespace {

// Set-up resets the library and hands the pool just the memory sized for a table of one file; each
// test then calls file_table_init(1) itself before source_reader_open can take a slot.
class SourceReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    pool_init(memory_);
  }
  alignas(kPoolAlign) std::array<uint8_t, file_table_pool_bytes(1)> memory_{};
};

// What one read yielded, copied out because the next read reuses the reader's line buffer.
struct Piece {
  uint32_t number;
  uint16_t piece;
  bool filled;
  std::string text;
  bool operator==(const Piece&) const = default;
};

void PrintTo(const Piece& p, std::ostream* os) {
  *os << "{" << p.number << ", " << p.piece << ", " << p.filled << ", \"" << p.text << "\"}";
}

TEST_F(SourceReaderTest, CutsAt255CharactersAndKeepsTheLineNumber) {
  support::TempDir dir;
  const std::string x255(255, 'x');
  support::write_file(dir.file("T.LXT"), "a\r\n" + x255 + "\r\n" +              // exactly 255: an empty rest
                                             std::string(254, 'y') + "\rz\n" +  // CR is not counted
                                             x255 + "rest\r\n" +                // 259: cut
                                             std::string(510, 'w') + "w\n" +    // 511: cut twice
                                             "\x1a\r\n" + ";\r\n" + x255);      // ends without LF
  ASSERT_NE(file_table_init(1), 0u);
  SourceReader reader;
  ASSERT_TRUE(source_reader_open(reader, dir.file("T.LXT").c_str()));
  std::vector<Piece> got;
  while (source_reader_next(reader))
    got.push_back({reader.number, reader.piece, reader.filled, reader.line.data()});
  source_reader_close(reader);
  const std::vector<Piece> expected{
      {1, 0, false, "a"},
      {2, 0, true, x255},
      {2, 1, false, ""},
      {3, 0, true, std::string(254, 'y') + "z"},
      {3, 1, false, ""},
      {4, 0, true, x255},
      {4, 1, false, "rest"},
      {5, 0, true, std::string(255, 'w')},
      {5, 1, true, std::string(255, 'w')},
      {5, 2, false, "w"},
      {6, 0, false, ""},
      {7, 0, false, ";"},
      {8, 0, true, x255},
  };
  EXPECT_EQ(got, expected);
}

// One reader serves both tries, as source_reader_open resets it before opening.
TEST_F(SourceReaderTest, CannotOpenADirectoryOrAMissingFile) {
  support::TempDir dir;
  ASSERT_NE(file_table_init(1), 0u);
  SourceReader reader;
  EXPECT_FALSE(source_reader_open(reader, dir.path().c_str()));
  EXPECT_FALSE(source_reader_open(reader, dir.file("NONE.LXT").c_str()));
}

}  // namespace
