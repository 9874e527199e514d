// The buffered file table: the only road by which the programs touch a file.
//
// Slot numbers 0..n-1 are buffered slots (512-byte buffer, taken from the
// memory pool by file_table_init); n..n+7 are raw slots, which pass every
// transfer straight to the platform. Counts are 16-bit unsigned, positions
// 32-bit signed.
#pragma once

#include <array>
#include <cstdint>

#include "pool.h"

inline constexpr int16_t kNoSlot = -1;  // failure of an open, or a slot number naming nothing
inline constexpr uint16_t kRawSlots = 8;
inline constexpr uint16_t kSlotBufferBytes = 512;
inline constexpr uint16_t kRawRequest = 0x100;  // mode bit: skip the buffered slots
inline constexpr uint16_t kNoStamp = 0xFFFF;    // both pending-stamp words at this value: none
inline constexpr int16_t kHandleNotReady = -2;  // raw slot before file_table_init: neither free nor open

struct BufferedSlot {
  int16_t handle = -1;          // platform handle; -1 marks the slot free
  std::array<char, 65> name{};  // last name opened, cut to 64 characters
  std::array<uint8_t, kSlotBufferBytes> buffer{};
  uint8_t dirty = 0;       // buffer holds caller's bytes the file lacks
  uint8_t failed = 0;      // a platform read or seek failed since the open (file_failed)
  uint16_t fill = 0;       // valid bytes in buffer
  uint16_t index = 0;      // next byte to read or write, <= fill
  int32_t buffer_pos = 0;  // file position of buffer[0]
  int32_t os_pos = 0;      // where the platform's file pointer stands
};
static_assert(sizeof(BufferedSlot::buffer) == 512);

struct RawSlot {
  int16_t handle = kHandleNotReady;  // -1 free once the table is set up
  std::array<char, 66> name{};       // last name opened, cut to 65 characters
  bool failed = false;               // a platform read or seek failed since the open (file_failed)
  uint8_t window = 0;                // the one byte file_window last handed out
};

struct FileTable {
  uint16_t buffered_count = 0;       // n; 0 until file_table_init succeeds
  BufferedSlot* buffered = nullptr;  // n slots in the memory pool
  std::array<RawSlot, kRawSlots> raw{};
  uint16_t stamp_time = kNoStamp;  // pending stamp for the next file_close
  uint16_t stamp_date = kNoStamp;
};
extern FileTable g_file_table;

// Memory file_table_init takes from the pool for n buffered slots; constant,
// so a program can size its static pool from it.
constexpr uint32_t file_table_pool_bytes(uint16_t n) {
  return static_cast<uint32_t>(n) * pool_round(static_cast<uint32_t>(sizeof(BufferedSlot)));
}

void file_table_reset();  // back to the process-start state (tests)

uint32_t file_table_init(uint16_t n);  // bytes taken; 0 when the pool is short (then every open fails)
int16_t file_open(const char* name, uint16_t mode);    // slot, or kNoSlot
int16_t file_create(const char* name, uint16_t mode);  // slot, or kNoSlot; always readable and writable
uint16_t file_write(int16_t slot, const void* src,
                    uint16_t count);  // bytes accepted; 0 invalid/write-back failed
// The new position; a raw slot answers -1 when the platform refuses, a
// buffered one the position asked for (file_failed tells a refusal); 0 for
// an invalid slot.
int32_t file_seek(int16_t slot, int32_t offset, uint16_t origin);
int16_t file_flush(int16_t slot);  // always 0
int16_t file_close(int16_t slot);  // buffered: 1, 0 write-back failed; raw: 0, -1 refused; -1 invalid
// With set nonzero: the stamp goes to the next file closed (any slot); result 0.
// With set zero: reads the file's stamp into time/date; -1 for an invalid slot.
int16_t file_stamp(uint16_t set, int16_t slot, uint16_t& time, uint16_t& date);
// 1 when anything but 0x1A was read, else 0. size counts the terminator.
int16_t file_read_line(int16_t slot, char* dst, int16_t size);

// A handle the platform opened by other means (os_replace_open) put in a raw
// slot under `name`; the slot, or kNoSlot when none is free (the handle is
// closed then).
int16_t file_adopt_raw(int16_t handle, const char* name);
// Writes the slot's file to the disk, buffered bytes first; false when that
// fails or the slot names nothing.
[[nodiscard]] bool file_sync(int16_t slot);

// A read that comes up short and the end of the file look alike to its
// caller; this tells them apart: true once a platform read or seek of the
// slot has failed since it was opened (the bytes delivered before it are
// good), false for a slot number naming nothing.
bool file_failed(int16_t slot);

// The next bytes of the file handed out in place, without a copy, and counted
// as read: the position moves behind them. A buffered slot hands out what its
// window holds from the position on; a window already used up is refilled
// first, exactly as a one-byte file_read would refill it (pending bytes
// written back, one platform read of 512 bytes). A raw slot reads one byte,
// as a one-byte file_read does. So a loop over windows makes the same platform
// reads, and meets the same end and the same failures, as a loop of one-byte
// reads. count is 0 at the end of the file, for a slot number naming nothing,
// after a failed write-back and after a failed read (file_failed tells the
// last from the end). The bytes stay valid until the next call on the slot.
// A caller that stops inside a window gives back the rest with
// file_seek(slot, -rest, 1), which inside a window makes no platform call.
struct FileWindow {
  const uint8_t* bytes = nullptr;
  uint16_t count = 0;
};
FileWindow file_window(int16_t slot);

// bytes delivered; 0 at end of file, invalid slot, failed write-back or failed read
uint16_t file_read_slow(int16_t slot, void* dst, uint16_t count);
inline uint16_t file_read(int16_t slot, void* dst, uint16_t count) {
  // One byte already in a buffered slot's buffer: no call, no platform work.
  // (Raw slots are numbered n..n+7, so a number below n is never raw.)
  auto number = static_cast<uint16_t>(slot);
  if (count == 1 && number < g_file_table.buffered_count) {
    BufferedSlot& s = g_file_table.buffered[number];
    if (s.handle >= 0 && s.index < s.fill) {
      *static_cast<uint8_t*>(dst) = s.buffer[s.index++];
      return 1;
    }
  }
  return file_read_slow(slot, dst, count);
}
