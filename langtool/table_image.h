// A compiled string table file (the format of table_format.h) held whole in
// one fixed buffer, and the check that tells whether it is laid out as the
// compiler writes it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "table_format.h"

// The file as read. One byte more than the largest table fits, so a longer
// file shows as such without being read to its end.
struct TableImage {
  std::array<uint8_t, kTableMaxBytes + 1> bytes{};
  uint32_t size = 0;  // bytes held; kTableMaxBytes + 1 means "longer than any table"
};

enum class TableLoad : uint8_t {
  kRead,        // the file is in the image (one that reads short is simply small)
  kCannotOpen,  // missing, unreadable or a directory
  kReadFailed,  // a read failed before its end: what was read is no table to judge
};
// Reads the file into `image`.
[[nodiscard]] TableLoad table_image_load(TableImage& image, const char* name);
std::span<const uint8_t> table_image_bytes(const TableImage& image);  // what the last load read

// Outcome of table_check. On a fault, offset and message say where and what;
// the figures are valid only when ok.
struct TableCheck {
  bool ok = false;
  uint32_t offset = 0;              // byte offset of the first fault
  std::array<char, 200> message{};  // the fault in plain words
  uint16_t highest = 0;             // H: the highest ID of the offset table
  uint16_t strings = 0;             // zero-terminated strings in the block
  uint16_t block_bytes = 0;         // S: length of the string block
  uint32_t block_start = 0;         // file offset of the block, 260 + 2H
};

// Checks the file bytes in order (size, notice, identity, format word, zero
// word, end marker behind the entries, entries, block end, CRC) and stops at
// the first fault. Reads nothing outside the span.
TableCheck table_check(std::span<const uint8_t> file);

// For a file that passed table_check: the entry of an ID 0..H, and the
// zero-terminated string an entry value leads to.
uint16_t table_entry(std::span<const uint8_t> file, uint16_t id);
const char* table_string(std::span<const uint8_t> file, uint16_t value);
