// The CRC-16/XMODEM accumulator (polynomial 0x1021, initial 0, no reflection,
// no final XOR), computed bit by bit in its direct, augmented form.
#pragma once

#include <cstdint>

struct Crc {
  uint16_t value = 0;
};
extern Crc g_crc;

void crc_reset();           // the accumulator becomes 0
void crc_update(int byte);  // shifts in the low 8 bits, most significant first
uint16_t crc_finish();      // feeds two zero bytes; the accumulator keeps the result
uint16_t crc_value();       // current value, unfinished
