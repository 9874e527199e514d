// The string table file format: the compiled form of one table of a language
// source, as the compiler writes it and the companion tool reads it.
//
//   offset 0          230 bytes  usage notice, 0x1A, zero bytes
//   offset 230         22 bytes  compiler identity, cut or zero-filled
//   offset 252          2 bytes  format word 1 (01 00), then two zero bytes
//   offset 256     2(H+1) bytes  entry i: 16-bit LE position of ID i's string, counted from offset 256
//   offset 258+2H       2 bytes  end marker FF FF
//   offset 260+2H       S bytes  the strings, each followed by a zero byte
//   offset 260+2H+S     2 bytes  CRC-16/XMODEM of everything before it, high byte first
//
// H is the highest string ID that got a string (0 for none). Entries, end
// marker and block share 16-bit positions, so at most 65535 bytes stand
// behind the header.
#pragma once

#include <array>
#include <cstdint>

// The two tables of a language: the letter that marks a source line for it
// (N lines go into both) and the extension of its compiled file.
struct TableKind {
  char letter;
  char extension[5];
};
inline constexpr uint16_t kTables = 2;
inline constexpr std::array<TableKind, kTables> kTableKinds{{{'S', ".SLN"}, {'C', ".CLN"}}};
inline constexpr char kBothTablesLetter = 'N';
inline constexpr char kSourceExtension[] = ".LXT";
inline constexpr char kLogExtension[] = ".LOG";

inline constexpr uint16_t kNoticeAreaBytes = 230;
inline constexpr uint16_t kIdentityOffset = 230;
inline constexpr uint16_t kIdentityFieldBytes = 22;
inline constexpr uint16_t kFormatWordOffset = 252;
inline constexpr uint16_t kFormatWord = 1;
inline constexpr uint16_t kHeaderZeroOffset = 254;  // two zero bytes end the header
inline constexpr uint16_t kTableHeaderBytes = 256;  // entries start here; positions count from here
inline constexpr uint16_t kEndMarker = 0xFFFF;
inline constexpr uint16_t kMaxStringIds = 1000;                  // IDs 0 to 999
inline constexpr uint16_t kOffsetAreaBytes = 2 * kMaxStringIds;  // 2000
inline constexpr uint16_t kTrailerBytes = 2;
inline constexpr uint32_t kTableMinBytes =
    kTableHeaderBytes + 2 + 2 + kTrailerBytes;  // one entry, no strings
inline constexpr uint32_t kTableMaxBytes = kTableHeaderBytes + 0xFFFF + kTrailerBytes;
static_assert(kIdentityOffset == kNoticeAreaBytes &&
              kIdentityOffset + kIdentityFieldBytes == kFormatWordOffset);
static_assert(kFormatWordOffset + 2 == kHeaderZeroOffset && kHeaderZeroOffset + 2 == kTableHeaderBytes);
static_assert(kTableMinBytes == 262 && kTableMaxBytes == 65793);

// The compiler's work area W holds the offsets (kOffsetAreaBytes) and the
// strings of one table, so its string area is W - 2000.
inline constexpr uint16_t kMinWorkArea = 20000;  // W below this: "Not enough memory to run!"
inline constexpr uint16_t kMaxWorkArea = 65533;  // keeps 2H + 4 + S within 16-bit offsets

// Bytes of the entries and the end marker of a table whose highest ID is H:
// also the position of its first string.
constexpr uint16_t table_entry_bytes(uint16_t highest) { return static_cast<uint16_t>(2 * highest + 4); }

inline void store_le16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline uint16_t load_le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
