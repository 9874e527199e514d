// The string table file: the compiled form of one table of a language source.
//
//   offset 0          230 bytes  usage notice, 0x1A, zero bytes
//   offset 230         22 bytes  compiler identity, cut or zero-filled
//   offset 252          2 bytes  format word 1 (01 00), then two zero bytes
//   offset 256     2(H+1) bytes  entry i: 16-bit LE position of ID i's string, counted from offset 256
//   offset 258+2H       2 bytes  end marker FF FF
//   offset 260+2H       S bytes  the strings, each followed by a zero byte
//   offset 260+2H+S     2 bytes  CRC-16/XMODEM of everything before it, high byte first
//
// H is the highest string ID that got a string (0 for none). A file is made in
// three calls: table_file_create, table_file_write, table_file_finish. Only one
// is under way at a time: the header buffer and the CRC are process-wide.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr uint16_t kTableHeaderBytes = 256;
inline constexpr uint16_t kNoticeAreaBytes = 230;
inline constexpr uint16_t kIdentityOffset = 230;
inline constexpr uint16_t kIdentityFieldBytes = 22;
inline constexpr uint16_t kFormatWordOffset = 252;
inline constexpr uint16_t kFormatWord = 1;
inline constexpr uint16_t kEndMarker = 0xFFFF;
inline constexpr uint16_t kMaxStringIds = 1000;                       // IDs 0 to 999
inline constexpr uint16_t kOffsetAreaBytes = 2 * kMaxStringIds;       // 2000
inline constexpr uint16_t kOutputNameBytes = 80;                      // base name + 4-character extension
inline constexpr uint16_t kMaxOutputBaseName = kOutputNameBytes - 5;  // 75
static_assert(kIdentityOffset + kIdentityFieldBytes == kFormatWordOffset);
static_assert(kFormatWordOffset + 4 == kTableHeaderBytes);

// The compiler's work area: kMaxStringIds 16-bit entries, then the string area
// directly behind them. The end marker behind entry 999 lands on the first two
// bytes of the string area, so the writer saves and restores them.
struct WorkArea {
  uint8_t* base = nullptr;  // 8-byte aligned; kOffsetAreaBytes + capacity bytes
  uint16_t capacity = 0;    // bytes in the string area
};
inline uint16_t* work_entries(const WorkArea& area) { return reinterpret_cast<uint16_t*>(area.base); }
inline uint8_t* work_strings(const WorkArea& area) { return area.base + kOffsetAreaBytes; }

// The file under way. The writer notes here whether every write went out
// whole, so that a short one is reported and the file is never sealed.
struct TableFile {
  std::array<uint8_t, kTableHeaderBytes> header{};
  int16_t slot = -1;
  bool header_whole = false;  // the 256 header bytes reached the file
  uint32_t length = 0;        // bytes the file holds when every write went out whole
};
extern TableFile g_table_file;
void table_file_reset();  // back to the process-start state (tests)

// Prints the blank line (log and console) and "Creating output file" (console),
// creates BASE+EXTENSION and writes the header. Returns the slot, or -1 when
// the file cannot be created (the caller ends the run). base must hold at most
// kMaxOutputBaseName characters; a longer one is cut to fit the name buffer.
[[nodiscard]] int16_t table_file_create(const char* base, const char* extension, const char* identity);

// Turns entries 0..highest into file values in place and writes them with the
// end marker, then the string block (the first `size` bytes of the string
// area). False after "OOPS -- Disk full!" / "I give up!" when the header, the
// table or the block went out short.
[[nodiscard]] bool table_file_write(int16_t slot, const WorkArea& area, uint16_t highest, uint16_t size);

// Reads the file back into `buffer`, appends the CRC high byte first and
// closes the file. False after the "Disk full" report when the read-back did
// not return the whole file or the trailer went out short (the file stays open).
[[nodiscard]] bool table_file_finish(int16_t slot, std::span<uint8_t> buffer);

struct TableFileCrc {
  uint16_t crc = 0;
  uint32_t length = 0;  // bytes read back
};
// CRC-16/XMODEM of the file from its start to its end, read in chunks of the
// buffer's size (at most 65535).
TableFileCrc table_file_crc(int16_t slot, std::span<uint8_t> buffer);
