#include "crc.h"

Crc g_crc;

void crc_reset() { g_crc = Crc{}; }

// Bit by bit, eight rounds a byte and no table, kept in a register: the
// accumulator stands in the top 16 bits of a 32-bit window with the byte just
// below it, so each round's shift also brings the next message bit in at the
// accumulator's bit 0, and the bit about to leave is the window's top bit.
// Reading and storing g_crc once a byte, with the XOR chosen without a branch,
// roughly halves the cost of sealing a full table file.
void crc_update(int byte) {
  uint32_t window = (static_cast<uint32_t>(g_crc.value) << 16) | (static_cast<uint32_t>(byte & 0xFF) << 8);
  for (int round = 0; round < 8; ++round) {
    const uint32_t feedback = (window & 0x80000000u) != 0 ? 0x10210000u : 0;  // 0x1021, in place
    window = (window << 1) ^ feedback;
  }
  g_crc.value = static_cast<uint16_t>(window >> 16);
}

uint16_t crc_finish() {
  crc_update(0);  // the 16 zero bits that complete the division
  crc_update(0);
  return g_crc.value;
}

uint16_t crc_value() { return g_crc.value; }
