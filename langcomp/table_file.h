// The string table file writer: makes one file of the format in
// table_format.h in three calls, table_file_create, table_file_write and
// table_file_finish, on a TableFile record the caller holds for the three.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "os.h"
#include "table_format.h"

inline constexpr uint16_t kOutputNameBytes = 80;                      // base name + 4-character extension
inline constexpr uint16_t kMaxOutputBaseName = kOutputNameBytes - 5;  // 75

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
//
// A table a board relies on is never written in place: the file is written
// under a scratch name beside its final one and put in place by
// table_file_keep only once both tables of the run are sealed and on disk,
// so a run that fails or is killed leaves the previous table as it was. A
// device (/dev/null) is written straight through.
struct TableFile {
  std::array<uint8_t, kTableHeaderBytes> header{};
  int16_t slot = -1;
  bool header_whole = false;          // the 256 header bytes reached the file
  uint32_t length = 0;                // bytes the file holds when every write went out whole
  bool on_disk = false;               // sealed, synced, read back and closed: ready to be put in place
  const char* not_on_disk = nullptr;  // why not, when sealed
  std::array<char, kOutputNameBytes> name{};  // BASE.SLN or BASE.CLN, as the console names it
  std::array<char, kOsPathBytes> target{};    // where the table goes, links followed
  std::array<char, kOsPathBytes> scratch{};   // where it is written; empty for a device
  int scratch_slot = kOsNoScratch;            // its entry in the signal clean-up table
};

// Prints the blank line (log and console) and "Creating output file" (console),
// creates BASE+EXTENSION and writes the header. False when the file cannot be
// created (the caller ends the run). base must hold at most
// kMaxOutputBaseName characters; a longer one is cut to fit the name buffer.
[[nodiscard]] bool table_file_create(TableFile& file, const char* base, const char* extension,
                                     const char* identity);

// Turns entries 0..highest into file values in place and writes them with the
// end marker, then the string block (the first `size` bytes of the string
// area). False after "OOPS -- Disk full!" / "I give up!" when the header, the
// table or the block went out short.
[[nodiscard]] bool table_file_write(TableFile& file, const WorkArea& area, uint16_t highest, uint16_t size);

// Reads the file back into `buffer`, appends the CRC high byte first, writes
// the file to the disk, reads it back whole and closes it (on_disk tells
// whether the last three worked, not_on_disk why not). False after "OOPS -- Read
// error!" / "I give up!" when a read of it failed, or after the "Disk full" report when the read-back did not
// return the whole file or the trailer went out short (the file stays open).
[[nodiscard]] bool table_file_finish(TableFile& file, std::span<uint8_t> buffer);

// Renames the scratch file over the table's final name; true for a device,
// which was written in place. False when the rename fails (the scratch file
// is then removed, and the final name is as it was).
[[nodiscard]] bool table_file_keep(TableFile& file);
// Closes and removes the scratch file of a table that is not to be kept; the
// final name stays as it was. Nothing for a device or a file never made.
void table_file_discard(TableFile& file);

struct TableFileCrc {
  uint16_t crc = 0;
  uint32_t length = 0;  // bytes read back
};
// CRC-16/XMODEM of the file from its start to its end, read in chunks of the
// buffer's size (at most 65535).
TableFileCrc table_file_crc(int16_t slot, std::span<uint8_t> buffer);
