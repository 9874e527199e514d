#include "crc.h"

#include <array>
#include <cstddef>

Crc g_crc;

namespace {

// Shifting a byte b into the register r multiplies r by x^8 and adds b,
// modulo the polynomial. The low byte of r and b just move up and in; the
// high byte h leaves, and what it leaves behind, h * x^16 mod the polynomial,
// is the same for every r: that is the table, computed here bit by bit.
constexpr std::array<uint16_t, 256> make_table() {
  std::array<uint16_t, 256> table{};
  for (uint32_t high = 0; high < 256; ++high) {
    uint32_t r = high << 8;
    for (int round = 0; round < 8; ++round) r = (r & 0x8000u) != 0 ? (r << 1) ^ 0x1021u : r << 1;
    table[high] = static_cast<uint16_t>(r);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kTable = make_table();
static_assert(kTable[1] == 0x1021 && kTable[0x80] == 0x9188);

// Two bytes at once: shifting in b1 and b2 multiplies r by x^16 and adds
// b1 b2. r's low byte l leaves l * x^16 behind (kTable[l]); its high byte h
// leaves h * x^24, which is kTable[h] shifted on by one more byte.
constexpr std::array<uint16_t, 256> make_table_24() {
  std::array<uint16_t, 256> table{};
  for (uint32_t high = 0; high < 256; ++high) {
    const uint16_t r = kTable[high];
    table[high] = static_cast<uint16_t>((r << 8) ^ kTable[r >> 8]);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kTable24 = make_table_24();

inline uint16_t shift_in(uint16_t r, uint8_t byte) {
  return static_cast<uint16_t>(((r << 8) | byte) ^ kTable[r >> 8]);
}

}  // namespace

void crc_reset() { g_crc = Crc{}; }

void crc_update(int byte) { g_crc.value = shift_in(g_crc.value, static_cast<uint8_t>(byte & 0xFF)); }

void crc_update_bytes(std::span<const uint8_t> bytes) {
  uint16_t r = g_crc.value;  // in a register for the whole run
  const uint8_t* at = bytes.data();
  for (size_t pairs = bytes.size() / 2; pairs > 0; --pairs, at += 2) {
    const auto both = static_cast<uint16_t>((at[0] << 8) | at[1]);
    r = static_cast<uint16_t>(both ^ kTable24[r >> 8] ^ kTable[r & 0xFF]);
  }
  if ((bytes.size() & 1) != 0) r = shift_in(r, *at);
  g_crc.value = r;
}

uint16_t crc_finish() {
  crc_update(0);  // the 16 zero bits that complete the division
  crc_update(0);
  return g_crc.value;
}

uint16_t crc_value() { return g_crc.value; }
