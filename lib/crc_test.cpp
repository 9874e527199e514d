#include "crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reset.h"
#include "support.h"

namespace {

class Crc : public ::testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
};

void feed(const std::string& bytes) {
  for (const char byte : bytes) crc_update(static_cast<uint8_t>(byte));
}

uint16_t crc_of(const std::string& bytes) {
  crc_reset();
  feed(bytes);
  return crc_finish();
}

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(gen() & 0xFF);
  return bytes;
}

// Messages for the properties: the empty one, single bytes at both ends,
// runs that keep the top bit busy, and a long random block.
std::vector<std::string> sample_messages() {
  return {"",
          std::string(1, '\0'),
          "\xFF",
          "A",
          "123456789",
          std::string(256, '\xFF'),
          std::string(300, '\0'),
          "SM table\r\n\x1A",
          random_bytes(1000, 7)};
}

// The definition, bit by bit: each message bit, most significant first,
// enters at the register's bit 0, and the polynomial is subtracted whenever a
// 1 leaves at the top.
uint16_t shift_in_by_bits(uint16_t r, uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    const bool leaves = (r & 0x8000) != 0;
    r = static_cast<uint16_t>((r << 1) | ((byte >> bit) & 1));
    if (leaves) r ^= 0x1021;
  }
  return r;
}

// Every register value with every byte: one step of crc_update is the
// definition's step, so the register agrees after every byte of any message.
TEST_F(Crc, EachByteShiftsInAsTheBitByBitDefinition) {
  for (uint32_t r = 0; r <= 0xFFFF; ++r) {
    for (uint32_t byte = 0; byte <= 0xFF; ++byte) {
      g_crc.value = static_cast<uint16_t>(r);
      crc_update(static_cast<int>(byte));
      const uint16_t want = shift_in_by_bits(static_cast<uint16_t>(r), static_cast<uint8_t>(byte));
      if (crc_value() != want) {
        ADD_FAILURE() << std::hex << "register " << r << ", byte " << byte << ": " << crc_value() << ", not "
                      << want;
        return;
      }
    }
  }
}

// A run of bytes handed over at once leaves the register where the
// definition has it after the run's last byte, for runs of every length from
// 0 on, one after another over a long message.
TEST_F(Crc, BytesInOneCallShiftInAsOneAtATime) {
  const std::string message = random_bytes(3000, 11);
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
  crc_reset();
  uint16_t want = 0;
  size_t at = 0;
  for (size_t length = 0; at + length <= message.size(); at += length, ++length) {
    crc_update_bytes({bytes + at, length});
    for (size_t i = at; i < at + length; ++i) want = shift_in_by_bits(want, bytes[i]);
    ASSERT_EQ(crc_value(), want) << "after " << at + length << " bytes";
  }
  EXPECT_EQ(crc_finish(), shift_in_by_bits(shift_in_by_bits(want, 0), 0));
}

TEST_F(Crc, CheckValue) { EXPECT_EQ(crc_of("123456789"), 0x31C3); }

TEST_F(Crc, ResetThenFinishIsZero) {
  feed("leftover from an earlier message");
  crc_reset();
  EXPECT_EQ(crc_value(), 0);
  EXPECT_EQ(crc_finish(), 0);
}

TEST_F(Crc, ValueIsTheUnfinishedRemainder) {
  crc_update(0x31);
  EXPECT_EQ(crc_value(), 0x0031);  // nothing has left the register yet
  EXPECT_EQ(crc_finish(), 0x2672);
  EXPECT_EQ(crc_value(), 0x2672);  // the finished value stays
}

TEST_F(Crc, ValueOfAMessageIsTheCrcOfItsHeadPlusItsLastTwoBytes) {
  // In the augmented form the last 16 message bits have not been divided yet:
  // the register holds crc(head) XOR the last two bytes, high byte first.
  for (const std::string& head : sample_messages()) {
    SCOPED_TRACE(head.size());
    const uint16_t expected = static_cast<uint16_t>(crc_of(head) ^ 0xA55A);
    crc_reset();
    feed(head);
    crc_update(0xA5);
    crc_update(0x5A);
    EXPECT_EQ(crc_value(), expected);
  }
}

TEST_F(Crc, SecondFinishGoesOnFromTheFinishedValue) {
  EXPECT_EQ(crc_of("123456789"), 0x31C3);
  EXPECT_EQ(crc_finish(), 0xDF8B);
  EXPECT_EQ(crc_of(std::string("123456789\0\0", 11)), 0xDF8B);
}

TEST_F(Crc, OnlyTheLowEightBitsOfAnUpdateCount) {
  struct Row {
    int passed;
    int byte;
  };
  const Row rows[] = {
      {0x1FF, 0xFF}, {0x100, 0x00}, {-1, 0xFF}, {static_cast<char>(0xE0), 0xE0}, {0x7F31, 0x31}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.passed);
    crc_reset();
    crc_update(0x42);
    crc_update(row.passed);
    const uint16_t got = crc_finish();
    EXPECT_EQ(got, support::crc16_xmodem(std::string{'\x42', static_cast<char>(row.byte)}));
  }
}

TEST_F(Crc, MessageFollowedByItsCrcHighByteFirstGivesZero) {
  for (const std::string& message : sample_messages()) {
    SCOPED_TRACE(message.size());
    const uint16_t crc = crc_of(message);
    crc_reset();
    feed(message);
    crc_update(crc >> 8);
    crc_update(crc & 0xFF);
    EXPECT_EQ(crc_finish(), 0);
  }
}

TEST_F(Crc, AgreesWithAnIndependentComputation) {
  for (const std::string& message : sample_messages()) {
    SCOPED_TRACE(message.size());
    EXPECT_EQ(crc_of(message), support::crc16_xmodem(message));
  }
  for (size_t n = 1; n <= 64; ++n) {  // every short length, so each bit position of a tail is hit
    SCOPED_TRACE(n);
    const std::string message = random_bytes(n, static_cast<unsigned>(n));
    EXPECT_EQ(crc_of(message), support::crc16_xmodem(message));
  }
}

}  // namespace
