// A compiled string table file held whole in one fixed buffer, and the check
// that tells whether it is laid out as the compiler writes it.
//
// Layout: 256-byte header (notice text ending in 0x1A, zero fill to 230, a
// 22-byte identity field, the format word 1 at 252, two zero bytes), the
// offset table of H + 1 little-endian entries from 256, the end marker 0xFFFF,
// the string block, and a CRC-16/XMODEM trailer stored high byte first. An
// entry's value plus 256 is the file offset of its string.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr uint32_t kImageHeaderBytes = 256;
inline constexpr uint32_t kImageNoticeBytes = 230;  // notice area: offsets 0..229
inline constexpr uint32_t kImageIdentityEnd = 252;  // identity field: offsets 230..251
inline constexpr uint32_t kImageMinBytes = 262;     // header, one entry, end marker, trailer
inline constexpr uint16_t kImageEndMarker = 0xFFFF;
inline constexpr uint16_t kImageMaxIds = 1000;  // IDs 0..999
// Entries, end marker and block share 16-bit offsets: at most 65535 bytes
// behind the header, then the two trailer bytes.
inline constexpr uint32_t kImageMaxBytes = kImageHeaderBytes + 0xFFFF + 2;
static_assert(kImageMaxBytes == 65793);

// The file as read. One byte more than the largest table fits, so a longer
// file shows as such without being read to its end.
struct TableImage {
  std::array<uint8_t, kImageMaxBytes + 1> bytes{};
  uint32_t size = 0;  // bytes held; kImageMaxBytes + 1 means "longer than any table"
};
extern TableImage g_table_image;
void table_image_reset();  // back to the process-start state (tests)

// Reads the file into g_table_image. false when it cannot be opened (missing,
// unreadable or a directory); a file that opens but reads short is simply small.
[[nodiscard]] bool table_image_load(const char* name);
std::span<const uint8_t> table_image_bytes();  // what the last load read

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
