#include "file_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "os.h"
#include "pool.h"
#include "reset.h"
#include "support.h"

// The fixture shares the suite's name, which the table's own record also
// carries; the namespace keeps the two apart.
namespace file_table_test {

alignas(kPoolAlign) std::array<uint8_t, 8192> g_storage;

std::string pattern(size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xFF);
  return bytes;
}

BufferedSlot& slot_record(int16_t slot) { return g_file_table.buffered[static_cast<uint16_t>(slot)]; }

// index <= fill <= 512 in every buffered slot in use.
void expect_invariants() {
  for (uint16_t i = 0; i < g_file_table.buffered_count; ++i) {
    const BufferedSlot& s = g_file_table.buffered[i];
    if (s.handle < 0) continue;
    EXPECT_LE(s.index, s.fill) << "slot " << i;
    EXPECT_LE(s.fill, kSlotBufferBytes) << "slot " << i;
  }
}

bool same_state(const BufferedSlot& a, const BufferedSlot& b) {
  return a.handle == b.handle && a.buffer == b.buffer && a.dirty == b.dirty && a.fill == b.fill &&
         a.index == b.index && a.buffer_pos == b.buffer_pos && a.os_pos == b.os_pos;
}

uint16_t write_text(int16_t slot, const std::string& bytes) {
  return file_write(slot, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

std::string read_bytes(int16_t slot, uint16_t count) {
  std::string bytes(count, '\0');
  uint16_t got = file_read(slot, bytes.data(), count);
  bytes.resize(got);
  return bytes;
}

class FileTable : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    pool_init(g_storage);
  }
  void TearDown() override { os_seam_reset(); }

  std::string path(const std::string& name) const { return dir_.file(name); }
  // A file on disk opened through the table.
  int16_t open_with(const std::string& name, const std::string& bytes, uint16_t mode = 0) {
    support::write_file(path(name), bytes);
    return file_open(path(name).c_str(), mode);
  }
  void expect_lines_as_the_model(const std::string& data, std::initializer_list<int16_t> sizes);

  support::TempDir dir_;
};

TEST_F(FileTable, InitTakesItsSlotsFromThePool) {
  uint32_t before = pool_free();
  EXPECT_EQ(file_table_init(2), file_table_pool_bytes(2));
  EXPECT_EQ(file_table_pool_bytes(2), 2 * pool_round(sizeof(BufferedSlot)));
  EXPECT_EQ(pool_free(), before - file_table_pool_bytes(2));
  EXPECT_EQ(g_file_table.buffered_count, 2);
  for (uint16_t i = 0; i < 2; ++i) EXPECT_EQ(g_file_table.buffered[i].handle, -1);
  for (const RawSlot& raw : g_file_table.raw) EXPECT_EQ(raw.handle, -1);
  EXPECT_EQ(g_file_table.stamp_time, kNoStamp);
  EXPECT_EQ(g_file_table.stamp_date, kNoStamp);
}

TEST_F(FileTable, EveryOpenFailsBeforeInitAndWhenThePoolIsShort) {
  support::write_file(path("in.txt"), "x");
  {
    SCOPED_TRACE("before init");
    // Raw slots are not free yet: no number names one, and closing one frees nothing.
    for (int16_t slot = -1; slot <= kRawSlots; ++slot) {
      char byte = 0;
      EXPECT_EQ(file_read(slot, &byte, 1), 0);
      EXPECT_EQ(file_write(slot, &byte, 1), 0);
      EXPECT_EQ(file_seek(slot, 0, 2), 0);
      EXPECT_EQ(file_close(slot), -1);
    }
    EXPECT_EQ(file_open(path("in.txt").c_str(), 0), kNoSlot);
    EXPECT_EQ(file_open(path("in.txt").c_str(), kRawRequest), kNoSlot);
    EXPECT_EQ(file_create(path("new.txt").c_str(), 2), kNoSlot);
    EXPECT_FALSE(support::file_exists(path("new.txt")));
  }
  {
    SCOPED_TRACE("pool one byte short of two slots");
    pool_init(std::span<uint8_t>(g_storage.data(), file_table_pool_bytes(2) - 1));
    EXPECT_EQ(file_table_init(2), 0u);
    EXPECT_EQ(g_file_table.buffered_count, 0);
    EXPECT_EQ(g_pool.used, 0u);
    EXPECT_EQ(file_open(path("in.txt").c_str(), 0), kNoSlot);
    EXPECT_EQ(file_open(path("in.txt").c_str(), kRawRequest), kNoSlot);
    EXPECT_EQ(file_create(path("new.txt").c_str(), 2), kNoSlot);
    EXPECT_FALSE(support::file_exists(path("new.txt")));
  }
  {
    SCOPED_TRACE("exactly enough");
    pool_init(std::span<uint8_t>(g_storage.data(), file_table_pool_bytes(2)));
    EXPECT_EQ(file_table_init(2), file_table_pool_bytes(2));
    EXPECT_EQ(pool_free(), 0u);
    EXPECT_EQ(file_open(path("in.txt").c_str(), 0), 0);
  }
}

TEST_F(FileTable, OpensTakeTheLowestFreeBufferedThenRawSlot) {
  for (uint16_t n : std::array<uint16_t, 2>{1, 2}) {
    SCOPED_TRACE(n);
    SetUp();
    ASSERT_NE(file_table_init(n), 0u);
    support::write_file(path("in.txt"), "x");
    const std::string name = path("in.txt");
    for (int expected = 0; expected < n + kRawSlots; ++expected)
      EXPECT_EQ(file_open(name.c_str(), 0), expected);
    EXPECT_EQ(file_open(name.c_str(), 0), kNoSlot);
    EXPECT_EQ(file_open(name.c_str(), kRawRequest), kNoSlot);
    EXPECT_EQ(file_create(path("more.txt").c_str(), 2), kNoSlot);

    // Freed slots come back lowest first, buffered before raw.
    EXPECT_EQ(file_close(static_cast<int16_t>(n + 3)), 0);
    EXPECT_EQ(file_close(0), 1);
    EXPECT_EQ(file_open(name.c_str(), 0), 0);
    EXPECT_EQ(file_open(name.c_str(), 0), n + 3);
    for (int16_t slot = 0; slot < n + kRawSlots; ++slot) EXPECT_GE(file_close(slot), 0);
  }
}

TEST_F(FileTable, RawRequestAndFailedOpens) {
  ASSERT_NE(file_table_init(1), 0u);
  support::write_file(path("in.txt"), "x");
  EXPECT_EQ(file_open(path("in.txt").c_str(), kRawRequest), 1);      // buffered slot 0 still free
  EXPECT_EQ(file_open(path("in.txt").c_str(), kRawRequest | 2), 2);  // access mode in the low byte
  // A refused open leaves the slot free and does not fall back to a raw slot.
  EXPECT_EQ(file_open(path("missing.txt").c_str(), 0), kNoSlot);
  EXPECT_EQ(g_file_table.buffered[0].handle, -1);
  EXPECT_EQ(g_file_table.raw[2].handle, -1);
  EXPECT_EQ(file_open(path("in.txt").c_str(), 0), 0);
  EXPECT_EQ(file_open(path("missing.txt").c_str(), 0), kNoSlot);  // raw slot refused
  EXPECT_EQ(file_open(path("in.txt").c_str(), 0), 3);
  EXPECT_EQ(file_open(dir_.path().c_str(), 0), kNoSlot);  // a directory is no file
}

TEST_F(FileTable, NamesAreKeptCutToTheirField) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string name = path(std::string(100, 'n') + ".txt");
  support::write_file(name, "x");
  int16_t buffered = file_open(name.c_str(), 0);
  int16_t raw = file_open(name.c_str(), 0);
  ASSERT_EQ(buffered, 0);
  ASSERT_EQ(raw, 1);
  EXPECT_EQ(std::string(g_file_table.buffered[0].name.data()), name.substr(0, 64));
  EXPECT_EQ(std::string(g_file_table.raw[0].name.data()), name.substr(0, 65));
}

TEST_F(FileTable, InvalidSlotNumbersFailWithTheirValues) {
  ASSERT_NE(file_table_init(1), 0u);
  ASSERT_EQ(open_with("a.txt", "hello"), 0);
  ASSERT_EQ(open_with("b.txt", "hello"), 1);
  int16_t closed = open_with("c.txt", "hello");
  ASSERT_EQ(closed, 2);
  ASSERT_EQ(file_close(closed), 0);
  for (int16_t slot : {closed, int16_t{-1}, int16_t{-2}, int16_t{INT16_MIN}, int16_t{3}, int16_t{8},
                       int16_t{9}, int16_t{100}, int16_t{INT16_MAX}}) {
    SCOPED_TRACE(slot);
    std::array<char, 600> bytes;
    bytes.fill('z');
    EXPECT_EQ(file_read(slot, bytes.data(), 1), 0);
    EXPECT_EQ(file_read(slot, bytes.data(), 600), 0);
    EXPECT_EQ(bytes[0], 'z');
    EXPECT_EQ(file_write(slot, "x", 1), 0);
    EXPECT_EQ(file_seek(slot, 3, 0), 0);
    EXPECT_EQ(file_seek(slot, 0, 2), 0);
    EXPECT_EQ(file_flush(slot), 0);
    uint16_t time = 1234, date = 5678;
    EXPECT_EQ(file_stamp(0, slot, time, date), -1);
    EXPECT_EQ(time, 1234);
    EXPECT_EQ(date, 5678);
    char line[8] = "zzzz";
    EXPECT_EQ(file_read_line(slot, line, 8), 0);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(file_close(slot), -1);
  }
  // The open slots were not disturbed, and closing twice is harmless.
  EXPECT_EQ(read_bytes(0, 5), "hello");
  EXPECT_EQ(read_bytes(1, 5), "hello");
  EXPECT_EQ(file_close(0), 1);
  EXPECT_EQ(file_close(0), -1);
  EXPECT_EQ(file_close(1), 0);
  EXPECT_EQ(file_close(1), -1);
}

TEST_F(FileTable, PiecesWrittenThroughTheBufferReadBackInOrder) {
  ASSERT_NE(file_table_init(1), 0u);
  int16_t slot = file_create(path("out.bin").c_str(), 2);
  ASSERT_EQ(slot, 0);
  const std::string data = pattern(1058);
  EXPECT_EQ(write_text(slot, data.substr(0, 256)), 256);
  EXPECT_EQ(write_text(slot, data.substr(256, 200)), 200);
  expect_invariants();
  EXPECT_EQ(support::read_file(path("out.bin")), "");       // still in the buffer
  EXPECT_EQ(write_text(slot, data.substr(456, 600)), 600);  // large: buffer first, then the 600
  EXPECT_EQ(support::read_file(path("out.bin")), data.substr(0, 1056));
  EXPECT_EQ(file_seek(slot, 0, 0), 0);
  std::string back(2000, '\0');
  EXPECT_EQ(file_read(slot, back.data(), 2000), 1056);
  back.resize(1056);
  EXPECT_EQ(back, data.substr(0, 1056));
  EXPECT_EQ(write_text(slot, data.substr(1056, 2)), 2);
  EXPECT_EQ(file_seek(slot, 0, 1), 1058);
  expect_invariants();
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(support::read_file(path("out.bin")), data);
}

TEST_F(FileTable, AnExactlyFullBufferWaitsForTheNextByte) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(1100);
  int16_t slot = file_create(path("out.bin").c_str(), 2);
  EXPECT_EQ(write_text(slot, data.substr(0, 312)), 312);
  EXPECT_EQ(write_text(slot, data.substr(312, 200)), 200);  // fills 512 exactly
  EXPECT_EQ(support::read_file(path("out.bin")), "");
  EXPECT_EQ(write_text(slot, data.substr(512, 1)), 1);
  EXPECT_EQ(support::read_file(path("out.bin")), data.substr(0, 512));
  EXPECT_EQ(file_close(slot), 1);

  // A read of exactly what the window still holds needs no refill.
  support::write_file(path("in.bin"), data);
  slot = file_open(path("in.bin").c_str(), 0);
  EXPECT_EQ(read_bytes(slot, 100), data.substr(0, 100));
  g_os_seam.read_budget = 0;
  EXPECT_EQ(read_bytes(slot, 412), data.substr(100, 412));
  EXPECT_EQ(read_bytes(slot, 1), "");  // the next byte would need the platform
  g_os_seam.read_budget = -1;
  EXPECT_EQ(read_bytes(slot, 1), data.substr(512, 1));
  EXPECT_EQ(file_close(slot), 1);
}

// The table moves the platform's pointer only when its own record says the
// pointer stands elsewhere. Moving the pointer behind its back shows which
// transfers were made without a seek.
TEST_F(FileTable, SequentialTransfersMakeNoPlatformSeek) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(1500);
  int16_t slot = open_with("in.bin", data, 2);
  const BufferedSlot& s = slot_record(slot);
  EXPECT_EQ(read_bytes(slot, 1), data.substr(0, 1));
  EXPECT_EQ(read_bytes(slot, 511), data.substr(1, 511));
  EXPECT_EQ(os_seek(s.handle, 0, 0), 0);              // behind the table's back
  EXPECT_EQ(read_bytes(slot, 2), data.substr(0, 2));  // refill read on from where the pointer stood
  EXPECT_EQ(file_close(slot), 1);

  slot = file_create(path("out.bin").c_str(), 2);
  EXPECT_EQ(write_text(slot, std::string(400, 'a')), 400);
  EXPECT_EQ(write_text(slot, std::string(400, 'b')), 400);  // writes back the a's
  EXPECT_EQ(os_seek(s.handle, 0, 0), 0);
  EXPECT_EQ(write_text(slot, std::string(600, 'c')), 600);  // the b's, then the c's, with no seek
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(support::read_file(path("out.bin")), std::string(400, 'b') + std::string(600, 'c'));
}

TEST_F(FileTable, CreateIsAlwaysReadableAndWritable) {
  ASSERT_NE(file_table_init(1), 0u);
  for (uint16_t mode : std::array<uint16_t, 5>{0, 1, 2, kRawRequest | 0, kRawRequest | 1}) {
    SCOPED_TRACE(mode);
    support::write_file(path("out.bin"), "old contents");
    int16_t slot = file_create(path("out.bin").c_str(), mode);
    ASSERT_NE(slot, kNoSlot);
    EXPECT_EQ(write_text(slot, "fresh"), 5);
    EXPECT_EQ(file_seek(slot, 0, 0), 0);
    EXPECT_EQ(read_bytes(slot, 5), "fresh");
    EXPECT_GE(file_close(slot), 0);
    EXPECT_EQ(support::read_file(path("out.bin")), "fresh");
  }
}

TEST_F(FileTable, ByteAtATimeReadCostsOnePlatformReadPer512Bytes) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(5000);
  int16_t slot = open_with("in.bin", data);
  ASSERT_EQ(slot, 0);
  const BufferedSlot& s = slot_record(slot);
  // The budget counts the bytes the platform delivers: each refill takes the
  // next 512, never more, and no byte is read twice.
  g_os_seam.read_budget = 1'000'000;
  std::string back;
  int refills = 0;
  int32_t last_os_pos = s.os_pos;
  for (;;) {
    uint8_t c = 0;
    if (file_read(slot, &c, 1) != 1) break;
    back.push_back(static_cast<char>(c));
    if (s.os_pos != last_os_pos) {
      ++refills;
      EXPECT_EQ(s.buffer_pos, static_cast<int32_t>(back.size() - 1));
      EXPECT_EQ(s.os_pos - s.buffer_pos, s.fill);
      last_os_pos = s.os_pos;
    }
    EXPECT_EQ(1'000'000 - g_os_seam.read_budget, s.os_pos);
    ASSERT_LE(s.index, s.fill);
  }
  EXPECT_EQ(back, data);
  EXPECT_EQ(refills, (5000 + 511) / 512);
  for (int again = 0; again < 3; ++again) {
    uint8_t c = 0;
    EXPECT_EQ(file_read(slot, &c, 1), 0);
  }
  EXPECT_EQ(1'000'000 - g_os_seam.read_budget, 5000);
  EXPECT_EQ(s.buffer_pos, 5000);
  EXPECT_EQ(s.fill, 0);
}

TEST_F(FileTable, SeeksInsideTheWindowOnlyMoveTheIndex) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(2000);
  int16_t slot = open_with("in.bin", data);
  EXPECT_EQ(read_bytes(slot, 10), data.substr(0, 10));

  // Inside the window the platform is not asked: a platform seek would fail
  // (and mark the slot failed), a platform read would come back empty.
  g_os_seam.refuse_seek = true;
  g_os_seam.read_budget = 0;
  EXPECT_EQ(file_seek(slot, 0, 1), 10);  // offset 0 from here: the logical position
  EXPECT_EQ(read_bytes(slot, 2), data.substr(10, 2));
  EXPECT_EQ(file_seek(slot, 512, 0), 512);  // the end of the valid bytes still counts as inside
  EXPECT_EQ(file_seek(slot, -312, 1), 200);
  EXPECT_EQ(read_bytes(slot, 5), data.substr(200, 5));
  EXPECT_FALSE(file_failed(slot));

  // One byte further goes to the platform: refused there, it fails.
  (void)file_seek(slot, 513, 0);
  EXPECT_TRUE(file_failed(slot));
  g_os_seam.refuse_seek = false;
  g_os_seam.read_budget = -1;
  EXPECT_GE(file_close(slot), 0);
  slot = open_with("in.bin", data);
  EXPECT_EQ(read_bytes(slot, 10), data.substr(0, 10));
  EXPECT_EQ(file_seek(slot, 513, 0), 513);
  EXPECT_EQ(read_bytes(slot, 5), data.substr(513, 5));
  EXPECT_EQ(file_seek(slot, -1, 1), 517);
  EXPECT_EQ(read_bytes(slot, 1), data.substr(517, 1));
  EXPECT_EQ(file_seek(slot, 100, 0), 100);  // behind the window
  EXPECT_EQ(read_bytes(slot, 3), data.substr(100, 3));
  EXPECT_FALSE(file_failed(slot));
  expect_invariants();
}

TEST_F(FileTable, WritesLandAtTheLogicalPosition) {
  ASSERT_NE(file_table_init(1), 0u);
  {
    SCOPED_TRACE("seek back into a dirty buffer, then a write that does not fit");
    int16_t slot = file_create(path("a.bin").c_str(), 2);
    EXPECT_EQ(write_text(slot, std::string(300, 'a')), 300);
    EXPECT_EQ(file_seek(slot, 100, 0), 100);
    EXPECT_EQ(slot_record(slot).dirty, 1);  // seeking inside keeps it dirty
    EXPECT_EQ(write_text(slot, std::string(450, 'b')), 450);
    EXPECT_EQ(slot_record(slot).buffer_pos, 100);
    EXPECT_EQ(file_close(slot), 1);
    EXPECT_EQ(support::read_file(path("a.bin")), std::string(100, 'a') + std::string(450, 'b'));
  }
  {
    SCOPED_TRACE("ten bytes written are read back from the buffer before they reach the file");
    int16_t slot = file_create(path("b.bin").c_str(), 2);
    EXPECT_EQ(write_text(slot, "0123456789"), 10);
    EXPECT_EQ(file_seek(slot, 0, 0), 0);
    EXPECT_EQ(read_bytes(slot, 4), "0123");
    EXPECT_EQ(support::read_file(path("b.bin")), "");
    EXPECT_EQ(write_text(slot, "ab"), 2);  // overwrites 4 and 5 in the buffer
    EXPECT_EQ(file_close(slot), 1);
    EXPECT_EQ(support::read_file(path("b.bin")), "0123ab6789");
  }
  {
    SCOPED_TRACE("a write into a window filled by a read");
    int16_t slot = open_with("c.bin", pattern(700), 2);
    EXPECT_EQ(read_bytes(slot, 3), pattern(700).substr(0, 3));
    EXPECT_EQ(write_text(slot, "XY"), 2);
    EXPECT_EQ(file_seek(slot, 690, 0), 690);  // out of the window: written back
    EXPECT_EQ(write_text(slot, std::string(20, 'z')), 20);
    EXPECT_EQ(file_close(slot), 1);
    std::string expected = pattern(700);
    expected.replace(3, 2, "XY");
    expected.replace(690, 10, std::string(20, 'z'));
    EXPECT_EQ(support::read_file(path("c.bin")), expected);
  }
}

TEST_F(FileTable, SeekFromTheEnd) {
  ASSERT_NE(file_table_init(1), 0u);
  int16_t slot = file_create(path("out.bin").c_str(), 2);
  EXPECT_EQ(write_text(slot, "0123456789"), 10);
  // The waiting bytes are written back first, so they count in the size.
  EXPECT_EQ(file_seek(slot, 0, 2), 10);
  EXPECT_EQ(support::read_file(path("out.bin")), "0123456789");
  EXPECT_EQ(file_seek(slot, 0, 1), 10);
  EXPECT_EQ(read_bytes(slot, 1), "");  // at the end
  // A nonzero offset counts from the end, as on a raw slot.
  EXPECT_EQ(file_seek(slot, -4, 2), 6);
  EXPECT_EQ(read_bytes(slot, 10), "6789");
  EXPECT_EQ(file_seek(slot, 3, 2), 13);
  EXPECT_EQ(write_text(slot, "!"), 1);
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(support::read_file(path("out.bin")), std::string("0123456789\0\0\0!", 14));

  int16_t raw = open_with("out.bin", support::read_file(path("out.bin")), kRawRequest);
  EXPECT_EQ(file_seek(raw, 0, 2), 14);
  EXPECT_EQ(file_seek(raw, -1, 2), 13);
  EXPECT_EQ(read_bytes(raw, 5), "!");
  EXPECT_EQ(file_seek(raw, -20, 0), -1);  // the platform's refusal is handed back on a raw slot
  EXPECT_EQ(file_close(raw), 0);
}

TEST_F(FileTable, ZeroByteTransfers) {
  ASSERT_NE(file_table_init(1), 0u);
  int16_t slot = open_with("in.bin", "abc", 2);
  // The budgets count the bytes the platform reads and writes.
  g_os_seam.read_budget = 1000;
  g_os_seam.write_budget = 1000;
  char byte = 'z';
  EXPECT_EQ(file_read(slot, &byte, 0), 0);
  EXPECT_EQ(g_os_seam.read_budget, 1000) << "no refill was made";
  EXPECT_EQ(byte, 'z');
  EXPECT_EQ(file_write(slot, &byte, 0), 0);
  EXPECT_EQ(read_bytes(slot, 3), "abc");  // an empty write leaves nothing to write back
  EXPECT_EQ(g_os_seam.read_budget, 997);
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(g_os_seam.write_budget, 1000);
  EXPECT_EQ(support::read_file(path("in.bin")), "abc");
}

TEST_F(FileTable, FlushEmptiesTheBufferAtTheLogicalPosition) {
  ASSERT_NE(file_table_init(1), 0u);
  int16_t slot = file_create(path("out.bin").c_str(), 2);
  EXPECT_EQ(write_text(slot, "abcdef"), 6);
  EXPECT_EQ(file_seek(slot, 2, 0), 2);
  EXPECT_EQ(file_flush(slot), 0);
  EXPECT_EQ(support::read_file(path("out.bin")), "abcdef");
  EXPECT_EQ(file_seek(slot, 0, 1), 2);
  // The buffer was emptied: the next read refills it from the platform, from
  // the logical position on (the budget counts the bytes delivered).
  g_os_seam.read_budget = 1000;
  EXPECT_EQ(read_bytes(slot, 2), "cd");
  EXPECT_EQ(g_os_seam.read_budget, 1000 - 4);
  EXPECT_EQ(file_seek(slot, 2, 0), 2);
  EXPECT_EQ(write_text(slot, "XY"), 2);
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(support::read_file(path("out.bin")), "abXYef");
  // A raw slot has nothing to flush.
  int16_t raw = open_with("r.bin", "r", kRawRequest);
  EXPECT_EQ(file_flush(raw), 0);
  EXPECT_EQ(file_close(raw), 0);
}

// Random transfers and seeks on one buffered slot against a plain copy of
// the file kept in memory; reads must see the caller's writes at once.
TEST_F(FileTable, RandomTransfersMatchAPlainModel) {
  ASSERT_NE(file_table_init(1), 0u);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string model = pattern(random() % 3000, seed);
    int16_t slot = open_with("m.bin", model, 2);
    ASSERT_EQ(slot, 0);
    size_t pos = 0;
    auto pick_count = [&] {
      switch (random() % 4) {
        case 0:
          return static_cast<uint16_t>(random() % 8);
        case 1:
          return static_cast<uint16_t>(random() % 512);
        case 2:
          return static_cast<uint16_t>(510 + random() % 4);
        default:
          return static_cast<uint16_t>(random() % 1500);
      }
    };
    for (int step = 0; step < 300; ++step) {
      switch (random() % 5) {
        case 0:
        case 1: {
          uint16_t count = pick_count();
          std::string bytes = pattern(count, seed * 1000 + static_cast<unsigned>(step));
          ASSERT_EQ(write_text(slot, bytes), count);
          if (count > 0) {  // holes read as 0; an empty write extends nothing
            if (model.size() < pos + count) model.resize(pos + count, '\0');
            model.replace(pos, count, bytes);
          }
          pos += count;
          break;
        }
        case 2: {
          uint16_t count = pick_count();
          std::string expected = pos < model.size() ? model.substr(pos, count) : "";
          ASSERT_EQ(read_bytes(slot, count), expected) << "step " << step;
          pos += expected.size();
          break;
        }
        case 3: {
          auto target = static_cast<int32_t>(random() % (model.size() + 600));
          ASSERT_EQ(file_seek(slot, target, 0), target);
          pos = static_cast<size_t>(target);
          break;
        }
        default: {
          auto back = -static_cast<int32_t>(random() % 40);
          if (random() % 2 == 0) {
            back = std::max(back, -static_cast<int32_t>(pos));
            int32_t target = file_seek(slot, back, 1);
            pos = static_cast<size_t>(static_cast<int32_t>(pos) + back);
            ASSERT_EQ(target, static_cast<int32_t>(pos));
          } else {
            back = std::max(back, -static_cast<int32_t>(model.size()));
            ASSERT_EQ(file_seek(slot, back, 2), static_cast<int32_t>(model.size()) + back);
            pos = model.size() + static_cast<size_t>(static_cast<int64_t>(back));
          }
        }
      }
      expect_invariants();
      const BufferedSlot& s = slot_record(slot);
      ASSERT_EQ(s.buffer_pos + s.index, static_cast<int32_t>(pos));
    }
    ASSERT_EQ(file_close(slot), 1);
    ASSERT_EQ(support::read_file(path("m.bin")), model);
  }
}

struct LineCase {
  const char* name;
  std::string bytes;
  int16_t size;
  std::vector<std::pair<std::string, int16_t>> lines;  // text and result of each call
};

TEST_F(FileTable, ReadLine) {
  const LineCase cases[] = {
      {"CR LF and end mark", "AB\r\n\x1A", 80, {{"AB", 1}, {"", 0}, {"", 0}}},
      {"an empty line", "\r\n", 80, {{"", 1}, {"", 0}}},
      {"no line end at the end", "AB", 80, {{"AB", 1}, {"", 0}}},
      {"0x8D disappears",
       "A\x8D"
       "B\nC\n",
       80,
       {{"AB", 1}, {"C", 1}, {"", 0}}},
      {"end mark inside a line is skipped",
       "A\x1A"
       "B\n",
       80,
       {{"AB", 1}, {"", 0}}},
      {"only end marks", "\x1A\x1A\x1A", 80, {{"", 0}}},
      {"bare LF lines", "one\ntwo\n\nthree", 80, {{"one", 1}, {"two", 1}, {"", 1}, {"three", 1}, {"", 0}}},
      {"long line in pieces", "ABCDEFG\r\n", 4, {{"ABC", 1}, {"DEF", 1}, {"G", 1}, {"", 0}}},
      {"line ends at the limit", "ABC\r\nX\n", 4, {{"ABC", 1}, {"", 1}, {"X", 1}, {"", 0}}},
      {"size 1 reads nothing", "AB\n", 1, {{"", 0}, {"", 0}}},
      {"high bytes pass through", "\xE9t\xE9\n", 80, {{"\xE9t\xE9", 1}}},
  };
  ASSERT_NE(file_table_init(1), 0u);
  for (uint16_t mode : {uint16_t{0}, kRawRequest}) {
    for (const LineCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == 0 ? " (buffered)" : " (raw)"));
      int16_t slot = open_with("lines.txt", c.bytes, mode);
      ASSERT_NE(slot, kNoSlot);
      for (const auto& [text, result] : c.lines) {
        std::vector<char> line(static_cast<size_t>(c.size) + 1, '#');
        EXPECT_EQ(file_read_line(slot, line.data(), c.size), result);
        EXPECT_EQ(std::string(line.data()), text);
        EXPECT_EQ(line[static_cast<size_t>(c.size)], '#');  // nothing past the capacity
      }
      EXPECT_GE(file_close(slot), 0);
    }
  }
  // A size of 0 or less leaves no room even for the terminator.
  int16_t slot = open_with("lines.txt", "AB\n");
  char untouched = '#';
  EXPECT_EQ(file_read_line(slot, &untouched, 0), 0);
  EXPECT_EQ(file_read_line(slot, &untouched, -5), 0);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(file_close(slot), 1);
}

// The line rules byte by byte, as a model: the next line of data from pos.
int16_t model_line(const std::string& data, size_t& pos, int16_t size, std::string& line) {
  line.clear();
  int16_t anything = 0;
  while (static_cast<int>(line.size()) < size - 1 && pos < data.size()) {
    const auto c = static_cast<uint8_t>(data[pos++]);
    if (c == 0x1A) continue;
    anything = 1;
    if (c == 0x0A) break;
    if (c != 0x0D && c != 0x8D) line.push_back(static_cast<char>(c));
  }
  return anything;
}

// Reads data line by line with each size, through a buffered and a raw slot,
// and holds every line, result and position against the model.
void FileTable::expect_lines_as_the_model(const std::string& data, std::initializer_list<int16_t> sizes) {
  for (int16_t size : sizes) {
    for (uint16_t mode : {uint16_t{0}, kRawRequest}) {
      SCOPED_TRACE(std::to_string(size) + (mode == 0 ? " (buffered)" : " (raw)"));
      int16_t slot = open_with("lines.bin", data, mode);
      ASSERT_NE(slot, kNoSlot);
      size_t pos = 0;
      for (int lines = 0;; ++lines) {
        ASSERT_LT(lines, 6000);
        std::string want;
        const int16_t result = model_line(data, pos, size, want);
        std::vector<char> line(static_cast<size_t>(size) + 1, '#');
        ASSERT_EQ(file_read_line(slot, line.data(), size), result);
        ASSERT_EQ(std::string(line.data(), want.size()), want);  // zero bytes are stored too
        ASSERT_EQ(line[want.size()], '\0');
        ASSERT_EQ(line[static_cast<size_t>(size)], '#');
        ASSERT_EQ(file_seek(slot, 0, 1), static_cast<int32_t>(pos));
        expect_invariants();
        if (result == 0) break;
      }
      EXPECT_GE(file_close(slot), 0);
    }
  }
}

// Lines that run across many 512-byte windows, with line ends, CR, 0x8D and
// end marks at and around the window edges, come out as the byte rule says,
// and the file position stands just behind the bytes taken after each line.
TEST_F(FileTable, ReadLineAcrossWindowsMatchesTheByteRule) {
  std::mt19937 random(7);
  const char specials[] = {'\n', '\r', '\x1A', '\x8D', '\t', '\0'};
  std::string data(5000, ' ');
  for (char& c : data)
    c = random() % 4 == 0 ? specials[random() % sizeof specials] : static_cast<char>('a' + random() % 26);
  for (size_t edge = 512; edge < data.size(); edge += 512) {  // each kind of byte at some edge
    data[edge - 1] = specials[(edge / 512) % sizeof specials];
    data[edge] = specials[(edge / 512 + 1) % sizeof specials];
  }
  ASSERT_NE(file_table_init(1), 0u);
  expect_lines_as_the_model(data, {1, 2, 5, 80, 256, 700});
}

// Long plain runs, which the reader takes eight bytes at a time, broken by
// each special and by bytes that only look like one (TAB, 0x9F, 0x00, 0x80)
// at every offset of an eight-byte step, with sizes that end a line just
// before, at and after such a step.
TEST_F(FileTable, ReadLineInEightByteStepsMatchesTheByteRule) {
  const char breaks[] = {'\n', '\r', '\x1A', '\x8D', '\t', '\x9F', '\0', '\x80'};
  std::string data;
  for (size_t run = 0; run < 90; ++run) {
    for (size_t i = 0; i < run; ++i) data.push_back(static_cast<char>('!' + (run * 7 + i) % 94));
    data.push_back(breaks[run % sizeof breaks]);
  }
  ASSERT_NE(file_table_init(1), 0u);
  expect_lines_as_the_model(data, {2, 8, 9, 10, 16, 17, 25, 80, 256, 700});
}

// What a reader can observe of a slot after some reads: the bytes delivered,
// the slot's record (window, positions, failure) and what the platform seams
// have left, which count the bytes the platform delivered.
struct ReadSnapshot {
  std::string bytes;
  BufferedSlot buffered;
  bool raw_failed = false;
  bool failed = false;
  int32_t read_budget = 0;
  int32_t read_error_at = 0;
};

ReadSnapshot snapshot(int16_t slot, const std::string& bytes) {
  ReadSnapshot shot;
  shot.bytes = bytes;
  const auto number = static_cast<uint16_t>(slot);
  if (number < g_file_table.buffered_count) {
    shot.buffered = g_file_table.buffered[number];
  } else {
    shot.raw_failed = g_file_table.raw[number - g_file_table.buffered_count].failed;
  }
  shot.failed = file_failed(slot);
  shot.read_budget = g_os_seam.read_budget;
  shot.read_error_at = g_os_seam.read_error_at;
  return shot;
}

void expect_same(const ReadSnapshot& got, const ReadSnapshot& want) {
  EXPECT_EQ(got.bytes, want.bytes);
  EXPECT_TRUE(same_state(got.buffered, want.buffered));
  EXPECT_EQ(got.buffered.failed, want.buffered.failed);
  EXPECT_EQ(got.raw_failed, want.raw_failed);
  EXPECT_EQ(got.failed, want.failed);
  EXPECT_EQ(got.read_budget, want.read_budget);
  EXPECT_EQ(got.read_error_at, want.read_error_at);
}

struct WindowCase {
  const char* name;
  size_t size;                 // bytes in the file
  uint16_t mode = 0;           // kRawRequest for a raw slot
  uint16_t first = 0;          // read by one file_read before the loop
  int32_t read_error_at = -1;  // the platform seams, set after the open
  int32_t read_budget = -1;
  bool dirty = false;  // the file is created and written, and its write-back fails
};

// A loop over windows and a loop of one-byte reads over the same file make
// the same platform reads and leave the slot alike at every window's end:
// the same bytes, the same failure where a read fails, the same end, and the
// same answers when asked again after it.
TEST_F(FileTable, WindowReadsAsOneByteReadsDo) {
  const WindowCase cases[] = {
      {"empty file", 0},
      {"one byte", 1},
      {"one window less a byte", 511},
      {"exactly one window", 512},
      {"a window and a byte", 513},
      {"several windows", 1500},
      {"a window started by a larger read", 1500, 0, 100},
      {"a read larger than the window first", 1500, 0, 600},
      {"read fails at once", 1500, 0, 0, 0},
      {"read fails after a byte", 1500, 0, 0, 1},
      {"read fails at a window's end", 1500, 0, 0, 512},
      {"read fails inside the second window", 1500, 0, 0, 700},
      {"platform delivers less, as at an end", 1500, 0, 0, -1, 600},
      {"raw slot", 5, kRawRequest},
      {"raw slot whose read fails", 5, kRawRequest, 0, 3},
      {"failed write-back of pending bytes", 300, 0, 0, -1, -1, true},
  };
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(1500);
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto open_case = [&] {
      os_seam_reset();
      int16_t slot = kNoSlot;
      if (c.dirty) {
        slot = file_create(path("w.bin").c_str(), 2);
        EXPECT_EQ(file_write(slot, data.data(), static_cast<uint16_t>(c.size)), c.size);
        g_os_seam.write_budget = 0;
      } else {
        slot = open_with("w.bin", data.substr(0, c.size), c.mode);
      }
      g_os_seam.read_error_at = c.read_error_at;
      g_os_seam.read_budget = c.read_budget;
      std::string first(c.first, '\0');
      first.resize(file_read(slot, first.data(), c.first));
      return std::pair{slot, first};
    };
    auto [slot, bytes] = open_case();
    ASSERT_NE(slot, kNoSlot);
    const size_t first = bytes.size();
    std::vector<ReadSnapshot> by_byte;  // after the last byte each one-byte read delivered
    for (uint8_t byte = 0; file_read(slot, &byte, 1) == 1;) {
      bytes.push_back(static_cast<char>(byte));
      by_byte.push_back(snapshot(slot, bytes));
    }
    std::vector<ReadSnapshot> after_end{snapshot(slot, bytes)};
    for (int again = 0; again < 2; ++again) {
      uint8_t byte = 0;
      EXPECT_EQ(file_read(slot, &byte, 1), 0);
      after_end.push_back(snapshot(slot, bytes));
    }
    (void)file_close(slot);

    std::tie(slot, bytes) = open_case();
    for (FileWindow w; (w = file_window(slot)).count != 0;) {
      ASSERT_NE(w.bytes, nullptr);
      bytes.append(reinterpret_cast<const char*>(w.bytes), w.count);
      ASSERT_GT(bytes.size(), first);
      ASSERT_LE(bytes.size() - first, by_byte.size());
      expect_same(snapshot(slot, bytes), by_byte[bytes.size() - first - 1]);
    }
    expect_same(snapshot(slot, bytes), after_end[0]);
    for (int again = 1; again < 3; ++again) {
      EXPECT_EQ(file_window(slot).count, 0);
      expect_same(snapshot(slot, bytes), after_end[static_cast<size_t>(again)]);
    }
    (void)file_close(slot);
  }
}

// A number that names no open slot hands out nothing and touches no slot
// that is open.
TEST_F(FileTable, WindowOfNoOpenSlotIsEmpty) {
  ASSERT_NE(file_table_init(2), 0u);
  const int16_t open = open_with("w.bin", "abc");
  const int16_t closed = open_with("v.bin", "xyz");
  ASSERT_EQ(file_close(closed), 1);
  const int16_t closed_raw = open_with("u.bin", "uvw", kRawRequest);
  ASSERT_EQ(file_close(closed_raw), 0);
  for (int16_t slot :
       {kNoSlot, closed, closed_raw, int16_t{3}, int16_t{10}, int16_t{300}, int16_t{INT16_MIN}}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(file_window(slot).count, 0);
    EXPECT_FALSE(file_failed(slot));
  }
  EXPECT_EQ(read_bytes(open, 3), "abc");
  EXPECT_EQ(file_close(open), 1);
}

// A caller that stops inside a window gives the rest back with a relative
// seek, which costs no platform read; the next read takes up from there.
TEST_F(FileTable, RestOfAWindowGivenBackBySeek) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(1500);
  int16_t slot = open_with("w.bin", data);
  ASSERT_EQ(read_bytes(slot, 10), data.substr(0, 10));
  g_os_seam.read_budget = 1'000'000;
  const FileWindow w = file_window(slot);
  ASSERT_EQ(w.count, 502);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.bytes), w.count), data.substr(10, 502));
  EXPECT_EQ(file_seek(slot, -500, 1), 12);
  EXPECT_EQ(read_bytes(slot, 500), data.substr(12, 500));
  EXPECT_EQ(g_os_seam.read_budget, 1'000'000);  // all of it from the window
  EXPECT_EQ(read_bytes(slot, 1), data.substr(512, 1));
  EXPECT_EQ(file_close(slot), 1);
}

// Packed words for 2021-06-15 12:34:56 and 1999-12-31 23:59:58.
constexpr uint16_t kTime1 = 12 * 2048 + 34 * 32 + 56 / 2, kDate1 = (2021 - 1980) * 512 + 6 * 32 + 15;
constexpr uint16_t kTime2 = 23 * 2048 + 59 * 32 + 58 / 2, kDate2 = (1999 - 1980) * 512 + 12 * 32 + 31;

TEST_F(FileTable, PendingStampGoesToTheNextCloseOnly) {
  ASSERT_NE(file_table_init(1), 0u);
  auto stamp_of = [&](const std::string& name) {
    int16_t slot = file_open(path(name).c_str(), 0);
    uint16_t time = 0, date = 0;
    EXPECT_EQ(file_stamp(0, slot, time, date), 0);
    EXPECT_EQ(file_close(slot), 1);
    return std::pair<uint16_t, uint16_t>(time, date);
  };
  uint16_t time = kTime1, date = kDate1;
  EXPECT_EQ(file_stamp(1, -7, time, date), 0);  // the slot number plays no part
  int16_t first = file_create(path("first.bin").c_str(), 2);
  int16_t second = file_create(path("second.bin").c_str(), 2);  // a raw slot
  EXPECT_EQ(write_text(first, "data"), 4);
  EXPECT_EQ(file_close(first), 1);  // written back before the stamp is set
  EXPECT_EQ(g_file_table.stamp_time, kNoStamp);
  EXPECT_EQ(g_file_table.stamp_date, kNoStamp);
  EXPECT_EQ(file_close(second), 0);
  EXPECT_EQ(stamp_of("first.bin"), std::make_pair(kTime1, kDate1));
  EXPECT_NE(stamp_of("second.bin").second, kDate1);

  // A raw slot gets the stamp too; reading it works on raw and buffered slots.
  time = kTime2, date = kDate2;
  EXPECT_EQ(file_stamp(1, 0, time, date), 0);
  int16_t raw = file_open(path("second.bin").c_str(), kRawRequest);
  EXPECT_EQ(file_close(raw), 0);
  EXPECT_EQ(stamp_of("second.bin"), std::make_pair(kTime2, kDate2));
  raw = file_open(path("second.bin").c_str(), kRawRequest);
  time = date = 0;
  EXPECT_EQ(file_stamp(0, raw, time, date), 0);
  EXPECT_EQ(std::make_pair(time, date), std::make_pair(kTime2, kDate2));
  EXPECT_EQ(file_close(raw), 0);

  // Closing an invalid number still drops the pending stamp.
  time = kTime1, date = kDate1;
  EXPECT_EQ(file_stamp(1, 0, time, date), 0);
  EXPECT_EQ(file_close(5), -1);
  EXPECT_EQ(g_file_table.stamp_time, kNoStamp);
  EXPECT_EQ(g_file_table.stamp_date, kNoStamp);
  EXPECT_EQ(file_close(file_open(path("second.bin").c_str(), 0)), 1);
  EXPECT_EQ(stamp_of("second.bin"), std::make_pair(kTime2, kDate2));

  // One word other than 0xFFFF is enough for a stamp to count as set.
  time = kNoStamp, date = kDate1;
  EXPECT_EQ(file_stamp(1, 0, time, date), 0);
  EXPECT_EQ(g_file_table.stamp_time, kNoStamp);
  EXPECT_EQ(g_file_table.stamp_date, kDate1);
  EXPECT_EQ(file_close(file_open(path("second.bin").c_str(), 0)), 1);
  EXPECT_NE(stamp_of("second.bin").second, kDate2);
}

// Five small writes of 200 bytes write back 400 bytes before the third and
// the fifth and the last 200 at the close. A budget short of a write-back
// leaves the rest of the run failing: the buffer stays dirty and full.
TEST_F(FileTable, ShortWriteBackSweep) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(1000);
  for (int32_t budget = 0; budget <= 1000; ++budget) {
    SCOPED_TRACE(budget);
    int16_t slot = file_create(path("out.bin").c_str(), 2);
    ASSERT_EQ(slot, 0);
    g_os_seam.write_budget = budget;
    const uint16_t expected[5] = {200, 200, uint16_t(budget >= 400 ? 200 : 0),
                                  uint16_t(budget >= 400 ? 200 : 0), uint16_t(budget >= 800 ? 200 : 0)};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(write_text(slot, data.substr(static_cast<size_t>(i) * 200, 200)), expected[i])
          << "write " << i;
      expect_invariants();
    }
    EXPECT_EQ(file_close(slot), budget >= 1000 ? 1 : 0);
    EXPECT_EQ(g_file_table.buffered[0].handle, -1);  // freed all the same
    EXPECT_EQ(support::read_file(path("out.bin")), data.substr(0, static_cast<size_t>(budget)));
    g_os_seam.write_budget = -1;
  }
}

// A single buffered write of 300 bytes and a close, at every budget.
TEST_F(FileTable, ShortWriteBackAtCloseSweep) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(300);
  for (int32_t budget = 0; budget <= 300; ++budget) {
    SCOPED_TRACE(budget);
    int16_t slot = file_create(path("out.bin").c_str(), 2);
    EXPECT_EQ(write_text(slot, data), 300);
    g_os_seam.write_budget = budget;
    EXPECT_EQ(file_close(slot), budget == 300 ? 1 : 0);
    EXPECT_EQ(file_open(path("out.bin").c_str(), 0), 0);  // the slot was freed
    EXPECT_EQ(file_close(0), 1);
    EXPECT_EQ(support::read_file(path("out.bin")), data.substr(0, static_cast<size_t>(budget)));
    g_os_seam.write_budget = -1;
  }
}

TEST_F(FileTable, FailedWriteBackStopsTransfersButNotSeeksOrFlushes) {
  ASSERT_NE(file_table_init(1), 0u);
  int16_t slot = file_create(path("out.bin").c_str(), 2);
  const BufferedSlot& s = slot_record(slot);
  EXPECT_EQ(write_text(slot, "0123456789"), 10);
  g_os_seam.write_budget = 0;
  EXPECT_EQ(file_seek(slot, 0, 0), 0);
  EXPECT_EQ(read_bytes(slot, 4), "0123");  // the window still serves what it holds
  char big[600] = {};
  EXPECT_EQ(file_read(slot, big, 100), 0);  // needs a refill: write-back fails
  EXPECT_EQ(file_read(slot, big, 600), 0);
  EXPECT_EQ(file_write(slot, big, 600), 0);
  EXPECT_EQ(file_write(slot, big, 510), 0);
  EXPECT_EQ(s.dirty, 1);
  EXPECT_EQ(s.fill, 10);
  EXPECT_EQ(file_seek(slot, 0, 1), 4);
  // A seek out of the window goes on and drops the bytes it could not write.
  EXPECT_EQ(file_seek(slot, 50, 0), 50);
  EXPECT_EQ(s.buffer_pos, 50);
  EXPECT_EQ(s.fill, 0);
  g_os_seam.write_budget = -1;
  EXPECT_EQ(write_text(slot, "late"), 4);
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(support::read_file(path("out.bin")), std::string(50, '\0') + "late");

  // A flush and a seek from the end go on too.
  slot = file_create(path("out.bin").c_str(), 2);
  EXPECT_EQ(write_text(slot, "abc"), 3);
  g_os_seam.write_budget = 1;
  EXPECT_EQ(file_flush(slot), 0);
  EXPECT_EQ(s.fill, 0);
  EXPECT_EQ(s.buffer_pos, 3);
  EXPECT_EQ(write_text(slot, "de"), 2);
  EXPECT_EQ(file_seek(slot, 0, 2), 1);  // only "a" reached the file
  EXPECT_EQ(s.fill, 0);
  g_os_seam.write_budget = -1;
  EXPECT_EQ(write_text(slot, "Z"), 1);
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(support::read_file(path("out.bin")), "aZ");
}

// The platform's pointer moved by what a short write-back did write; a retry
// must go back to the buffer's start rather than carry on behind those bytes.
TEST_F(FileTable, RetriedWriteBackStartsAgainAtTheBuffer) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(300);
  int16_t slot = file_create(path("out.bin").c_str(), 2);
  EXPECT_EQ(write_text(slot, data), 300);
  g_os_seam.write_budget = 100;
  char byte = 0;
  EXPECT_EQ(file_read(slot, &byte, 1), 0);  // end of the buffer: the write-back comes up short
  EXPECT_EQ(support::read_file(path("out.bin")), data.substr(0, 100));
  g_os_seam.write_budget = -1;
  EXPECT_EQ(file_close(slot), 1);
  EXPECT_EQ(support::read_file(path("out.bin")), data);
}

TEST_F(FileTable, ShortLargeAndRawTransfersHandBackTheirCount) {
  ASSERT_NE(file_table_init(1), 0u);
  const std::string data = pattern(700);
  for (uint16_t mode : {uint16_t{2}, uint16_t{kRawRequest | 2}}) {
    SCOPED_TRACE(mode);
    int16_t slot = file_create(path("out.bin").c_str(), mode);
    g_os_seam.write_budget = 100;
    EXPECT_EQ(write_text(slot, data), 100);
    EXPECT_EQ(write_text(slot, data), 0);
    g_os_seam.write_budget = -1;
    EXPECT_EQ(file_seek(slot, 0, 1), 100);
    EXPECT_EQ(file_seek(slot, 0, 0), 0);
    g_os_seam.read_budget = 60;
    std::string back(600, '\0');
    EXPECT_EQ(file_read(slot, back.data(), 600), 60);
    EXPECT_EQ(back.substr(0, 60), data.substr(0, 60));
    g_os_seam.read_budget = -1;
    EXPECT_EQ(file_seek(slot, 0, 1), 60);
    EXPECT_GE(file_close(slot), 0);
    EXPECT_EQ(support::read_file(path("out.bin")), data.substr(0, 100));
  }
  // A read-only buffered file takes the bytes into its buffer but cannot write them back.
  int16_t slot = open_with("ro.txt", "keep", 0);
  EXPECT_EQ(write_text(slot, "lost"), 4);
  EXPECT_EQ(file_close(slot), 0);
  EXPECT_EQ(support::read_file(path("ro.txt")), "keep");
  int16_t raw = open_with("ro.txt", "keep", kRawRequest);
  EXPECT_EQ(write_text(raw, "lost"), 0);
  EXPECT_EQ(file_close(raw), 0);
}

TEST_F(FileTable, RefusedCloseOfARawSlotStillFreesIt) {
  ASSERT_NE(file_table_init(1), 0u);
  int16_t raw = open_with("in.txt", "x", kRawRequest);
  int16_t buffered = file_open(path("in.txt").c_str(), 0);
  g_os_seam.refuse_close = true;
  EXPECT_EQ(file_close(raw), -1);
  EXPECT_EQ(file_close(buffered), 1);  // the platform's answer is not used here
  EXPECT_EQ(file_close(raw), -1);      // already free
  g_os_seam.refuse_close = false;
  EXPECT_EQ(file_open(path("in.txt").c_str(), kRawRequest), raw);
  EXPECT_EQ(file_open(path("in.txt").c_str(), 0), buffered);
}

// Buffered and raw slots keep a failed read or seek until the file is opened
// again; the end of a file is no failure.
TEST_F(FileTable, TheFileTableKeepsAFailureForItsCaller) {
  ASSERT_NE(file_table_init(1), 0u);
  support::write_file(path("in.txt"), "line one\r\nline two\r\n");
  for (const uint16_t mode : {uint16_t{0}, uint16_t{kRawRequest | 0}}) {
    SCOPED_TRACE(mode);
    int16_t slot = file_open(path("in.txt").c_str(), mode);
    std::array<char, 64> line{};
    EXPECT_EQ(file_read_line(slot, line.data(), 64), 1);
    EXPECT_EQ(file_read_line(slot, line.data(), 64), 1);
    EXPECT_EQ(file_read_line(slot, line.data(), 64), 0);
    EXPECT_FALSE(file_failed(slot));
    EXPECT_EQ(file_seek(slot, 0, 0), 0);
    g_os_seam.read_error_at = 5;
    EXPECT_EQ(file_read_line(slot, line.data(), 64), 1);
    EXPECT_STREQ(line.data(), "line ");
    EXPECT_EQ(file_read_line(slot, line.data(), 64), 0);  // to its caller the end of the file
    EXPECT_TRUE(file_failed(slot));
    EXPECT_GE(file_close(slot), 0);
    EXPECT_FALSE(file_failed(slot)) << "a closed slot names nothing";

    // A file that cannot be moved: to its end, or to a place outside the window.
    for (const auto& [offset, origin] :
         {std::pair<int32_t, uint16_t>{0, 2}, std::pair<int32_t, uint16_t>{1000, 0}}) {
      SCOPED_TRACE(origin);
      slot = file_open(path("in.txt").c_str(), mode);
      EXPECT_FALSE(file_failed(slot));
      EXPECT_EQ(file_read_line(slot, line.data(), 64), 1);
      g_os_seam.refuse_seek = true;
      (void)file_seek(slot, offset, origin);
      g_os_seam.refuse_seek = false;
      EXPECT_TRUE(file_failed(slot));
      EXPECT_GE(file_close(slot), 0);
    }
  }
  EXPECT_FALSE(file_failed(kNoSlot));
}

}  // namespace file_table_test
