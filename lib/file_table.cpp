// The buffered file table.
//
// How this works: a buffered slot keeps one 512-byte window of its file.
// buffer[0..fill) stands for file bytes buffer_pos..buffer_pos+fill, and the
// logical position is buffer_pos + index. Small transfers move bytes between
// the caller and the window; the window goes to the platform only when it must
// (a write that does not fit, a read the window cannot serve, a seek out of it,
// a flush or a close). Transfers of 512 bytes or more write the window back and
// then go straight to the platform. os_pos remembers where the platform's file
// pointer stands, so a platform seek is made only when the next platform
// transfer must happen somewhere else. Raw slots pass everything through.
// file_window lends the window itself to a reader that walks bytes by
// pointer; it refills by the same rule as a one-byte read, so the platform
// sees the same reads either way.
#include "file_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "os.h"
#include "pool.h"
#include "text.h"

FileTable g_file_table;

namespace {

// Every slot number, raw slots included, must stay a positive 16-bit number.
constexpr uint16_t kMaxBufferedSlots = static_cast<uint16_t>(INT16_MAX + 1 - kRawSlots);

enum class SlotKind { kInvalid, kRaw, kBuffered };

struct Lookup {
  SlotKind kind = SlotKind::kInvalid;
  RawSlot* raw = nullptr;
  BufferedSlot* buffered = nullptr;
};

// A number names an open slot only while its handle is a real one (>= 0):
// -1 is free, and kHandleNotReady marks raw slots before file_table_init.
// Numbers are compared unsigned, so a negative one names nothing.
Lookup find_slot(int16_t slot) {
  auto number = static_cast<uint16_t>(slot);
  uint16_t n = g_file_table.buffered_count;
  if (number >= n && number - n < kRawSlots) {
    RawSlot& raw = g_file_table.raw[static_cast<size_t>(number - n)];
    if (raw.handle >= 0) return {SlotKind::kRaw, &raw, nullptr};
  }
  if (number < n) {
    BufferedSlot& buffered = g_file_table.buffered[number];
    if (buffered.handle >= 0) return {SlotKind::kBuffered, nullptr, &buffered};
  }
  return {};
}

// Positions wrap as 32-bit values, like the platform's own; the unsigned
// detour keeps the wrap defined.
int32_t advance(int32_t pos, int64_t by) {
  return static_cast<int32_t>(static_cast<uint32_t>(pos) + static_cast<uint32_t>(by));
}

// Moves the platform's file pointer to pos, unless it already stands there.
// The table's positions are what count; a platform that cannot move (a
// terminal) only marks the slot failed.
void move_platform(BufferedSlot& s, int32_t pos) {
  if (s.os_pos == pos) return;
  if (os_seek(s.handle, pos, 0) != pos) s.failed = 1;
  s.os_pos = pos;
}

uint16_t platform_read(BufferedSlot& s, void* dst, uint16_t count) {
  const OsRead got = os_read_checked(s.handle, dst, count);
  if (got.failed) s.failed = 1;
  return got.count;
}

// Writes the caller's pending bytes back: 1 on success, 0 when the platform
// took fewer than fill bytes (dirty stays set, so a later call tries again
// from buffer_pos). fill, index and buffer_pos are kept, so the window still
// serves reads and seeks afterwards.
int16_t flush_buffer(BufferedSlot& s) {
  if (s.dirty != 0 && s.fill != 0) {
    move_platform(s, s.buffer_pos);
    uint16_t put = os_write(s.handle, s.buffer.data(), s.fill);
    s.os_pos = advance(s.os_pos, put);  // also after a short write: a retry must seek back
    if (put < s.fill) return 0;
  }
  s.dirty = 0;
  return 1;
}

// Empties the window so that it starts at the logical position.
void restart_buffer(BufferedSlot& s) {
  s.buffer_pos = advance(s.buffer_pos, s.index);
  s.fill = 0;
  s.index = 0;
}

// Called after a successful flush_buffer: reads the 512 bytes that follow the
// logical position into the window (fewer at the end of the file).
void refill_buffer(BufferedSlot& s) {
  restart_buffer(s);
  move_platform(s, s.buffer_pos);
  s.fill = platform_read(s, s.buffer.data(), kSlotBufferBytes);
  s.os_pos = advance(s.os_pos, s.fill);
}

void copy_name(std::span<char> field, const char* name) { (void)text_copy(field, name); }

// The routine behind file_open and file_create.
int16_t open_slot(const char* name, uint16_t mode, bool create) {
  auto access = static_cast<uint8_t>(mode & 0xFF);
  auto platform_open = [&] { return create ? os_create(name) : os_open(name, access); };
  if ((mode & kRawRequest) == 0) {
    for (uint16_t i = 0; i < g_file_table.buffered_count; ++i) {
      BufferedSlot& s = g_file_table.buffered[i];
      if (s.handle != -1) continue;
      int16_t handle = platform_open();
      if (handle < 0) return kNoSlot;  // the slot stays free; no raw slot is tried
      s.handle = handle;
      copy_name(s.name, name);
      s.fill = s.index = 0;
      s.dirty = s.failed = 0;
      s.buffer_pos = s.os_pos = 0;
      return static_cast<int16_t>(i);
    }
  }
  for (uint16_t j = 0; j < kRawSlots; ++j) {
    RawSlot& raw = g_file_table.raw[j];
    if (raw.handle != -1) continue;  // taken, or the table was never set up
    int16_t handle = platform_open();
    if (handle < 0) return kNoSlot;
    raw.handle = handle;
    raw.failed = false;
    copy_name(raw.name, name);
    return static_cast<int16_t>(g_file_table.buffered_count + j);
  }
  return kNoSlot;
}

bool stamp_pending() { return g_file_table.stamp_time != kNoStamp || g_file_table.stamp_date != kNoStamp; }

// Gives the pending stamp, if any, to the file about to be closed.
void apply_stamp(int16_t handle) {
  if (stamp_pending()) (void)os_set_stamp(handle, g_file_table.stamp_time, g_file_table.stamp_date);
}

// A transfer of 512 bytes or more bypasses the window: pending bytes go back
// first, the window empties at the logical position, and the platform moves
// the caller's bytes directly. False when the write-back failed.
bool begin_direct(BufferedSlot& s) {
  if (flush_buffer(s) == 0) return false;
  restart_buffer(s);
  move_platform(s, s.buffer_pos);
  return true;
}

// After a direct transfer of `moved` bytes: the window starts behind them.
uint16_t end_direct(BufferedSlot& s, uint16_t moved) {
  s.buffer_pos = s.os_pos = advance(s.buffer_pos, moved);
  return moved;
}

uint16_t write_buffered(BufferedSlot& s, const void* src, uint16_t count) {
  if (count >= kSlotBufferBytes) {  // large: straight to the platform
    if (!begin_direct(s)) return 0;
    return end_direct(s, os_write(s.handle, src, count));
  }
  if (count > kSlotBufferBytes - s.index) {  // does not fit behind index
    if (flush_buffer(s) == 0) return 0;
    restart_buffer(s);
  }
  s.dirty = 1;  // even for count 0: the next flush then has nothing to write
  const auto* bytes = static_cast<const uint8_t*>(src);
  for (uint16_t i = 0; i < count; ++i) s.buffer[s.index++] = bytes[i];
  if (s.index > s.fill) s.fill = s.index;
  return count;
}

uint16_t read_raw(RawSlot& raw, void* dst, uint16_t count) {
  const OsRead got = os_read_checked(raw.handle, dst, count);
  raw.failed = raw.failed || got.failed;
  return got.count;
}

// Makes the window hold count bytes (count < 512) from the logical position
// where the file has them: a window holding fewer is written back and
// refilled. False when the write-back failed.
bool window_holds(BufferedSlot& s, uint16_t count) {
  if (count <= s.fill - s.index) return true;
  if (flush_buffer(s) == 0) return false;
  refill_buffer(s);
  return true;
}

uint16_t read_buffered(BufferedSlot& s, void* dst, uint16_t count) {
  if (count >= kSlotBufferBytes) {  // large: straight from the platform
    if (!begin_direct(s)) return 0;
    return end_direct(s, platform_read(s, dst, count));
  }
  if (!window_holds(s, count)) return 0;
  auto* bytes = static_cast<uint8_t*>(dst);
  uint16_t copied = 0;
  while (copied < count && s.index < s.fill) bytes[copied++] = s.buffer[s.index++];
  return copied;
}

int32_t seek_buffered(BufferedSlot& s, int32_t offset, uint16_t origin) {
  int32_t target;
  if (origin == 2) {
    (void)flush_buffer(s);
    s.fill = s.index = 0;
    int32_t size = os_seek(s.handle, 0, 2);
    if (size < 0) s.failed = 1;
    s.os_pos = s.buffer_pos = size;
    target = advance(size, offset);  // counted from the end, as on a raw slot
  } else if (origin == 1) {
    target = advance(advance(s.buffer_pos, s.index), offset);
  } else {
    target = offset;
  }
  int64_t into = static_cast<int64_t>(target) - s.buffer_pos;
  if (into >= 0 && into <= s.fill) {  // inside the window, its end included
    s.index = static_cast<uint16_t>(into);
    return target;
  }
  (void)flush_buffer(s);  // bytes it could not write are dropped with the window
  s.fill = s.index = 0;
  move_platform(s, target);
  s.buffer_pos = target;
  return target;
}

}  // namespace

void file_table_reset() { g_file_table = FileTable{}; }

uint32_t file_table_init(uint16_t n) {
  uint32_t bytes = file_table_pool_bytes(n);
  if (n > kMaxBufferedSlots || bytes > pool_free()) return 0;  // set up nothing: raw slots stay not ready
  BufferedSlot* slots = nullptr;
  if (n > 0) {
    slots = reinterpret_cast<BufferedSlot*>(pool_take(bytes));
    if (slots == nullptr) return 0;
    for (uint16_t i = 0; i < n; ++i) (void)std::construct_at(slots + i);  // handle -1, empty buffer
  }
  g_file_table.buffered = slots;
  g_file_table.buffered_count = n;
  g_file_table.stamp_time = g_file_table.stamp_date = kNoStamp;
  for (RawSlot& raw : g_file_table.raw) {
    raw = RawSlot{};
    raw.handle = -1;
  }
  return bytes;
}

int16_t file_open(const char* name, uint16_t mode) { return open_slot(name, mode, false); }

int16_t file_create(const char* name, uint16_t mode) { return open_slot(name, mode, true); }

uint16_t file_write(int16_t slot, const void* src, uint16_t count) {
  Lookup at = find_slot(slot);
  if (at.kind == SlotKind::kRaw) return os_write(at.raw->handle, src, count);
  if (at.kind == SlotKind::kInvalid) return 0;
  return write_buffered(*at.buffered, src, count);
}

int16_t file_adopt_raw(int16_t handle, const char* name) {
  for (uint16_t j = 0; j < kRawSlots; ++j) {
    RawSlot& raw = g_file_table.raw[j];
    if (raw.handle != -1) continue;
    raw.handle = handle;
    raw.failed = false;
    copy_name(raw.name, name);
    return static_cast<int16_t>(g_file_table.buffered_count + j);
  }
  (void)os_close(handle);
  return kNoSlot;
}

bool file_sync(int16_t slot) {
  Lookup at = find_slot(slot);
  if (at.kind == SlotKind::kInvalid) return false;
  if (at.kind == SlotKind::kRaw) return os_sync(at.raw->handle);
  return flush_buffer(*at.buffered) != 0 && os_sync(at.buffered->handle);
}

bool file_failed(int16_t slot) {
  Lookup at = find_slot(slot);
  if (at.kind == SlotKind::kRaw) return at.raw->failed;
  return at.kind == SlotKind::kBuffered && at.buffered->failed != 0;
}

uint16_t file_read_slow(int16_t slot, void* dst, uint16_t count) {
  Lookup at = find_slot(slot);
  if (at.kind == SlotKind::kRaw) return read_raw(*at.raw, dst, count);
  if (at.kind == SlotKind::kInvalid) return 0;
  return read_buffered(*at.buffered, dst, count);
}

FileWindow file_window(int16_t slot) {
  Lookup at = find_slot(slot);
  if (at.kind == SlotKind::kRaw) return {&at.raw->window, read_raw(*at.raw, &at.raw->window, 1)};
  if (at.kind == SlotKind::kInvalid) return {};
  BufferedSlot& s = *at.buffered;
  if (!window_holds(s, 1)) return {};
  const FileWindow window{s.buffer.data() + s.index, static_cast<uint16_t>(s.fill - s.index)};
  s.index = s.fill;
  return window;
}

int32_t file_seek(int16_t slot, int32_t offset, uint16_t origin) {
  Lookup at = find_slot(slot);
  if (at.kind == SlotKind::kRaw) {
    const int32_t pos = os_seek(at.raw->handle, offset, origin);
    at.raw->failed = at.raw->failed || pos < 0;
    return pos;
  }
  if (at.kind == SlotKind::kInvalid) return 0;
  return seek_buffered(*at.buffered, offset, origin);
}

int16_t file_flush(int16_t slot) {
  Lookup at = find_slot(slot);
  if (at.kind != SlotKind::kBuffered) return 0;
  (void)flush_buffer(*at.buffered);  // on failure the unwritten bytes are dropped
  restart_buffer(*at.buffered);      // the next transfer goes to the platform
  return 0;
}

int16_t file_close(int16_t slot) {
  Lookup at = find_slot(slot);
  int16_t result = -1;
  if (at.kind == SlotKind::kRaw) {
    apply_stamp(at.raw->handle);
    result = os_close(at.raw->handle) == 0 ? 0 : -1;
    at.raw->handle = -1;
  } else if (at.kind == SlotKind::kBuffered) {
    BufferedSlot& s = *at.buffered;
    result = flush_buffer(s);
    apply_stamp(s.handle);
    (void)os_close(s.handle);
    s.handle = -1;  // freed even when the write-back failed
  }
  g_file_table.stamp_time = g_file_table.stamp_date = kNoStamp;  // also after an invalid number
  return result;
}

int16_t file_stamp(uint16_t set, int16_t slot, uint16_t& time, uint16_t& date) {
  if (set != 0) {  // for whichever file is closed next
    g_file_table.stamp_time = time;
    g_file_table.stamp_date = date;
    return 0;
  }
  Lookup at = find_slot(slot);
  if (at.kind == SlotKind::kInvalid) return -1;
  int16_t handle = at.kind == SlotKind::kRaw ? at.raw->handle : at.buffered->handle;
  uint16_t got_time = 0;
  uint16_t got_date = 0;
  if (!os_get_stamp(handle, got_time, got_date)) return -1;  // words left alone
  time = got_time;
  date = got_date;
  return 0;
}

namespace {

// One byte of a line by the line rules; true when it ends the line. 0x1A is
// skipped and does not count as read; CR and 0x8D count but are not stored.
bool line_byte_ends(uint8_t c, char*& out, int16_t& anything) {
  if (c == 0x1A) return false;
  anything = 1;
  if (c == 0x0A) return true;
  if (c != 0x0D && c != 0x8D) *out++ = static_cast<char>(c);
  return false;
}

// The bytes that line_byte_ends treats otherwise than by storing them.
constexpr std::array<bool, 256> make_line_specials() {
  std::array<bool, 256> special{};
  for (uint8_t c : {uint8_t{0x0A}, uint8_t{0x0D}, uint8_t{0x1A}, uint8_t{0x8D}}) special[c] = true;
  return special;
}
constexpr std::array<bool, 256> kLineSpecial = make_line_specials();

// Whether any of eight bytes might be one of the line specials. All four
// have bits 5 and 6 clear, which no printable ASCII character has, so the
// test looks only at those bits: a byte whose two bits are both clear (a
// control character, or one of 0x80..0x9F) sends the eight bytes down the
// byte-by-byte path. Each byte of `bits` is 0x00, 0x20, 0x40 or 0x60, so
// adding 0x7F sets its top bit exactly when it is not 0x00, without a carry
// into the next byte.
inline bool may_hold_line_special(const uint8_t* at) {
  uint64_t eight = 0;
  std::memcpy(&eight, at, sizeof eight);
  const uint64_t bits = eight & 0x6060606060606060u;
  return ((bits + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u) != 0x8080808080808080u;
}

// Takes the bytes of a line that already stand in a buffered slot's window,
// without a call and a slot lookup each, just as one-byte reads would deliver
// them. Stops behind an LF (true), at the end of the window, or when out
// reaches full. Eight bytes that cannot hold a special are stored at once;
// the byte path takes the rest. No store goes past `full`: the eight-byte
// step runs only while eight bytes remain both in the window and before it.
bool take_from_window(BufferedSlot& s, char*& out, const char* full, int16_t& anything) {
  const uint8_t* at = s.buffer.data() + s.index;
  const uint8_t* end = at + std::min<ptrdiff_t>(s.fill - s.index, full - out);
  char* const first = out;
  bool ended = false;
  while (at < end) {
    if (end - at >= 8 && !may_hold_line_special(at)) {
      std::memcpy(out, at, 8);
      out += 8;
      at += 8;
      continue;
    }
    const uint8_t* const stop = std::min(at + 8, end);
    while (at < stop) {
      const uint8_t c = *at++;
      if (!kLineSpecial[c]) {
        *out++ = static_cast<char>(c);  // most bytes
      } else if (line_byte_ends(c, out, anything)) {
        ended = true;
        break;
      }
    }
    if (ended) break;
  }
  if (out != first) anything = 1;
  s.index = static_cast<uint16_t>(at - s.buffer.data());
  return ended;
}

}  // namespace

int16_t file_read_line(int16_t slot, char* dst, int16_t size) {
  if (size <= 0) return 0;  // no room even for the terminator
  char* out = dst;
  const char* const full = dst + (size - 1);
  int16_t anything = 0;
  const Lookup at = find_slot(slot);
  bool ended = false;
  while (!ended && out < full) {
    if (at.kind == SlotKind::kBuffered && at.buffered->index < at.buffered->fill) {
      ended = take_from_window(*at.buffered, out, full, anything);
      continue;
    }
    uint8_t c = 0;  // an empty window refills here; a raw slot reads a byte at a time
    if (file_read(slot, &c, 1) != 1) break;
    ended = line_byte_ends(c, out, anything);
  }
  *out = '\0';
  return anything;
}
