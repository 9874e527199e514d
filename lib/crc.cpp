#include "crc.h"

Crc g_crc;

void crc_reset() { g_crc = Crc{}; }

void crc_update(int byte) {
  for (int bit = 7; bit >= 0; --bit) {
    const bool leaving = (g_crc.value & 0x8000) != 0;
    const auto incoming = static_cast<uint16_t>((byte >> bit) & 1);
    g_crc.value = static_cast<uint16_t>((g_crc.value << 1) | incoming);
    if (leaving) g_crc.value ^= 0x1021;
  }
}

uint16_t crc_finish() {
  crc_update(0);  // the 16 zero bits that complete the division
  crc_update(0);
  return g_crc.value;
}

uint16_t crc_value() { return g_crc.value; }
