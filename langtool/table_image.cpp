// How this works: the whole file goes into one static buffer one byte larger
// than the largest table, in large raw reads, so no file costs more memory
// than that and a longer one is caught by its size alone. table_check then
// walks the layout front to back; every index it forms is tested against the
// span's size first, so a truncated or random file only yields a fault.
#include "table_image.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "crc.h"
#include "file_table.h"
#include "format.h"

TableLoad table_image_load(TableImage& image, const char* name) {
  image.size = 0;
  int16_t slot = file_open(name, kRawRequest | 0);
  if (slot == kNoSlot) return TableLoad::kCannotOpen;
  constexpr uint32_t kChunk = 0x8000;
  const uint32_t room = static_cast<uint32_t>(image.bytes.size());
  while (image.size < room) {
    auto ask = static_cast<uint16_t>(std::min(kChunk, room - image.size));
    uint16_t got = file_read(slot, image.bytes.data() + image.size, ask);
    if (got == 0) break;
    image.size += got;
  }
  const bool failed = file_failed(slot);
  (void)file_close(slot);  // read only: nothing can be lost
  return failed ? TableLoad::kReadFailed : TableLoad::kRead;
}

std::span<const uint8_t> table_image_bytes(const TableImage& image) {
  return std::span<const uint8_t>(image.bytes).first(image.size);
}

namespace {

uint16_t load_le16(std::span<const uint8_t> file, uint32_t at) { return ::load_le16(file.data() + at); }

template <class... A>
TableCheck fault(uint32_t offset, const char* format, const A&... args) {
  TableCheck check;
  check.offset = offset;
  (void)buf_print(check.message, format, args...);
  return check;
}

// Notice text, 0x1A, zero fill to 230; then the identity: text, zero fill.
bool check_header(std::span<const uint8_t> file, TableCheck& out) {
  const uint8_t* notice_end = std::find(file.data(), file.data() + kNoticeAreaBytes, 0x1A);
  auto eot = static_cast<uint32_t>(notice_end - file.data());
  if (eot == kNoticeAreaBytes) {
    out = fault(0, "the notice area (offsets 0 to 229) has no end-of-text byte 0x1A");
    return false;
  }
  for (uint32_t at = eot + 1; at < kNoticeAreaBytes; ++at) {
    if (file[at] == 0) continue;
    out = fault(at, "a nonzero byte follows the notice's end-of-text byte (at offset %lu)", eot);
    return false;
  }
  bool filling = false;
  for (uint32_t at = kIdentityOffset; at < kIdentityOffset + kIdentityFieldBytes; ++at) {
    if (file[at] == 0) filling = true;
    if (filling && file[at] != 0) {
      out = fault(at, "the identity field has text again after its zero fill");
      return false;
    }
  }
  if (load_le16(file, kFormatWordOffset) != kFormatWord) {
    out = fault(kFormatWordOffset, "the format word is %u, not 1", load_le16(file, kFormatWordOffset));
    return false;
  }
  for (uint32_t at = kHeaderZeroOffset; at < kTableHeaderBytes; ++at) {
    if (file[at] == 0) continue;
    out = fault(at, "header byte %lu is %u; it must be zero", at, file[at]);
    return false;
  }
  return true;
}

// The end marker is the first 0xFFFF behind the header: no entry can hold
// that value, since offsets stay below it. (The first entry gives the block
// start only when ID 0 has no string of its own.) It must end before the two
// trailer bytes and come after at least one and at most 1000 entries.
bool check_offset_table(std::span<const uint8_t> file, TableCheck& out) {
  const auto trailer = static_cast<uint32_t>(file.size() - kTrailerBytes);
  const uint32_t last_marker = kTableHeaderBytes + 2u * kMaxStringIds;
  uint32_t at = kTableHeaderBytes;
  for (; at + 2 <= trailer && load_le16(file, at) != kEndMarker; at += 2) {
    if (at == last_marker) {
      out = fault(at, "no end marker 0xFFFF at offset %lu, behind 1000 entries, the most a table has", at);
      return false;
    }
  }
  if (at + 2 > trailer) {
    out = fault(at, "no end marker 0xFFFF between offset 256 and the trailer at offset %lu", trailer);
    return false;
  }
  if (at == kTableHeaderBytes) {
    out = fault(at, "the offset table has no entry: the end marker stands at offset 256");
    return false;
  }
  out.highest = static_cast<uint16_t>((at - kTableHeaderBytes) / 2 - 1);
  out.block_start = at + 2;
  out.block_bytes = static_cast<uint16_t>(trailer - out.block_start);
  return true;
}

// Each entry leads to the block's start or to a byte right behind a zero.
bool check_entries(std::span<const uint8_t> file, TableCheck& out) {
  const auto trailer = static_cast<uint32_t>(file.size() - kTrailerBytes);
  for (uint32_t id = 0; id <= out.highest; ++id) {
    const uint32_t at = kTableHeaderBytes + 2 * id;
    const uint16_t value = load_le16(file, at);
    const uint32_t target = kTableHeaderBytes + value;
    if (target == out.block_start) continue;
    if (target < out.block_start || target >= trailer) {
      out = fault(
          at, "the entry of ID %lu (%u) leads to offset %lu, outside the string block (offsets %lu to %lu)",
          id, value, target, out.block_start, trailer - 1);
      return false;
    }
    if (file[target - 1] != 0) {
      out = fault(at, "the entry of ID %lu (%u) leads into the middle of a string, at offset %lu", id, value,
                  target);
      return false;
    }
  }
  return true;
}

bool check_block_and_crc(std::span<const uint8_t> file, TableCheck& out) {
  const auto trailer = static_cast<uint32_t>(file.size() - kTrailerBytes);
  if (out.block_bytes > 0 && file[trailer - 1] != 0) {
    out = fault(trailer - 1, "the string block does not end with a zero byte");
    return false;
  }
  crc_reset();
  for (uint32_t at = 0; at < trailer; ++at) crc_update(file[at]);
  const uint16_t computed = crc_finish();
  const auto stored = static_cast<uint16_t>((file[trailer] << 8) | file[trailer + 1]);
  if (computed != stored) {
    out = fault(trailer, "the CRC trailer is %04X, but the bytes before it give %04X", stored, computed);
    return false;
  }
  const auto block = file.subspan(out.block_start, out.block_bytes);
  out.strings = static_cast<uint16_t>(std::count(block.begin(), block.end(), 0));
  return true;
}

}  // namespace

TableCheck table_check(std::span<const uint8_t> file) {
  const auto size = static_cast<uint32_t>(file.size());
  if (size > kTableMaxBytes) {
    return fault(kTableMaxBytes, "the file is longer than %lu bytes, the largest a string table can be",
                 kTableMaxBytes);
  }
  if (size < kTableMinBytes) {
    return fault(size, "the file ends after %lu bytes; a string table has at least %lu", size,
                 kTableMinBytes);
  }
  TableCheck check;
  if (!check_header(file, check) || !check_offset_table(file, check) || !check_entries(file, check) ||
      !check_block_and_crc(file, check)) {
    return check;
  }
  check.ok = true;
  return check;
}

uint16_t table_entry(std::span<const uint8_t> file, uint16_t id) {
  return load_le16(file, kTableHeaderBytes + 2u * id);
}

const char* table_string(std::span<const uint8_t> file, uint16_t value) {
  return reinterpret_cast<const char*>(file.data() + kTableHeaderBytes + value);
}
