// The CRC-16/XMODEM accumulator (polynomial 0x1021, initial 0, no reflection,
// no final XOR) in its direct, augmented form: each byte is shifted into the
// register, and crc_finish divides out the last 16 bits by feeding two zero
// bytes. The register after every byte is part of the contract.
#pragma once

#include <cstdint>
#include <span>

struct Crc {
  uint16_t value = 0;
};
extern Crc g_crc;

void crc_reset();           // the accumulator becomes 0
void crc_update(int byte);  // shifts in the low 8 bits, most significant first
// The bytes in order, as crc_update one at a time would shift them in.
void crc_update_bytes(std::span<const uint8_t> bytes);
uint16_t crc_finish();  // feeds two zero bytes; the accumulator keeps the result
uint16_t crc_value();   // current value, unfinished
