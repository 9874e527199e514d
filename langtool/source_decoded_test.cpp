// The decoded source: what each ID ends up with as the compiler would take
// it, however its strings are packed, moved or shared between the tables.
#include "source_decoded.h"

#include <gtest/gtest.h>

#include <string>

#include "reset.h"
#include "token.h"

namespace {

class DecodedSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    set_delimiters(kSourceDelimiters);
    decoded_clear(source_);
  }
  DecodedSource& source_ = decoded_slot(0);
  void take(const std::string& line, uint32_t number) {
    (void)decoded_take_line(source_, line.c_str(), number);
  }
  std::string text(uint16_t table, uint16_t id) { return decoded_text(source_, table, id); }
};

TEST_F(DecodedSourceTest, LaterLinesWinAndNLinesFillBothTables) {
  take("SM1 \"one\"", 1);
  take("NM2 \"both\\r\\n\"", 2);
  take("CM3 three", 3);
  take("SM1 \"uno, longer than before\"", 4);
  take("SM2 \"S only\"", 5);  // the C table keeps the N line's string
  take("XM4 none", 6);
  take("SM1000 out", 7);
  EXPECT_EQ(text(0, 1), "uno, longer than before");
  EXPECT_EQ(source_.line[0][1], 4u);
  EXPECT_EQ(text(0, 2), "S only");
  EXPECT_EQ(text(1, 2), "both\r\n");
  EXPECT_EQ(source_.letter[1][2], 'N');
  EXPECT_EQ(source_.line[1][2], 2u);
  EXPECT_EQ(text(1, 3), "three");
  EXPECT_FALSE(source_.has[0][3]);
  EXPECT_EQ(text(0, 3), "") << "an ID without a string reads as empty";
  EXPECT_FALSE(source_.has[0][4] || source_.has[1][4]);
  EXPECT_EQ(source_.out_of_range, 1u);
}

TEST_F(DecodedSourceTest, AShorterStringTakesTheOldPlaceAndASharedOneIsNotOverwritten) {
  take("NM7 \"shared string\"", 1);
  take("CM7 \"c\"", 2);  // must not write into the place the S table still uses
  EXPECT_EQ(text(0, 7), "shared string");
  EXPECT_EQ(text(1, 7), "c");
  const size_t used = source_.used;
  take("CM7 \"d\"", 3);  // its own place now: reused
  EXPECT_EQ(source_.used, used);
  EXPECT_EQ(text(1, 7), "d");
}

// Strings that keep growing fill the area many times over: compaction
// keeps every ID's last string, N lines' shared ones included.
TEST_F(DecodedSourceTest, GrowingStringsAreCompactedWithoutLoss) {
  uint32_t number = 0;
  for (int round = 1; round <= 12; ++round) {
    for (uint16_t id = 0; id < kMaxStringIds; ++id) {
      const std::string body(static_cast<size_t>(std::min(20 * round, 250)),
                             static_cast<char>('a' + id % 26));
      const char* letter = id % 5 == 0 ? "NM" : round % 2 == 0 ? "SM" : "CM";
      take(letter + std::to_string(id) + " \"" + std::to_string(round) + body + "\"", ++number);
    }
  }
  ASSERT_LE(source_.used, kDecodedAreaBytes);
  for (uint16_t id = 0; id < kMaxStringIds; ++id) {
    SCOPED_TRACE(id);
    const auto expect = [id](int round) {
      return std::to_string(round) +
             std::string(static_cast<size_t>(std::min(20 * round, 250)), static_cast<char>('a' + id % 26));
    };
    if (id % 5 == 0) {
      EXPECT_EQ(text(0, id), expect(12));
      EXPECT_EQ(text(1, id), expect(12));
    } else {
      EXPECT_EQ(text(0, id), expect(12));
      EXPECT_EQ(text(1, id), expect(11));
    }
  }
}

}  // namespace
