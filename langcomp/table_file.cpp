// The string table file writer.
//
// How this works: the file goes out in the three writes of its layout (header,
// offset table with end marker, string block) and is then read back from its
// start to compute the CRC trailer. The file is opened on a raw slot, so every
// write reaches the platform at once and a short one is seen by the write that
// made it. Every write is checked: a file is sealed only when each part went
// out whole and the read-back returned every byte, so a trailer never vouches
// for a file that lacks part of its content.
#include "table_file.h"

#include <algorithm>
#include <cstring>

#include "crc.h"
#include "explain.h"
#include "file_table.h"
#include "format.h"
#include "text.h"

namespace {

// Four lines of CR LF text and the DOS end-of-text mark, so that typing the
// file shows the notice and stops before the binary part.
constexpr char kUsageNotice[] =
    "Vorn string table: compiled messages of one language.\r\n"
    "Made by the Vorn language compiler from its source.\r\n"
    "Do not edit: change the source and compile again.\r\n"
    "Loaded by the Vorn system; sealed by a CRC-16.\r\n"
    "\x1A";
static_assert(sizeof(kUsageNotice) - 1 <= kNoticeAreaBytes, "notice and 0x1A must end before the identity");

void give_up(const char* reason) {
  log_print("%s", reason);
  log_print("I give up!\r\n");
}

// The log's report, and its cause on standard error.
void report_disk_full(const TableFile& file) {
  give_up("OOPS -- Disk full!\r\n");
  explain("cannot write \"%s\": %s", file.name.data(), os_error_text());
}

void build_header(TableFile& file, const char* identity) {
  std::array<uint8_t, kTableHeaderBytes>& h = file.header;
  h.fill(0);
  std::memcpy(h.data(), kUsageNotice, sizeof(kUsageNotice) - 1);
  const size_t kept = std::min<size_t>(text_length(identity), kIdentityFieldBytes);
  std::memcpy(h.data() + kIdentityOffset, identity, kept);  // no terminator when it fills the field
  store_le16(h.data() + kFormatWordOffset, kFormatWord);
}

// One write of the whole count; a short one is reported and fails the file.
bool write_whole(TableFile& file, const void* bytes, uint16_t count) {
  const uint16_t put = file_write(file.slot, bytes, count);
  file.length += put;
  if (put == count) return true;
  report_disk_full(file);
  return false;
}

}  // namespace

bool table_file_create(TableFile& file, const char* base, const char* extension, const char* identity) {
  std::array<char, kOutputNameBytes> name{};
  (void)text_copy_max(name, base, kMaxOutputBaseName);
  (void)text_append(name, extension);
  log_print("\r\n");
  con_print("Creating output file: \"%s\"\r\n", name.data());
  file = TableFile{};
  file.name = name;
  const OsReplacement opened =
      os_replace_open(name.data(), file.target.data(), kOsPathBytes, file.scratch.data(), kOsPathBytes);
  if (opened.handle == kOsNoHandle) return false;
  file.scratch_slot = opened.scratch_slot;
  file.slot = file_adopt_raw(opened.handle, name.data());
  if (file.slot == kNoSlot) {
    table_file_discard(file);
    return false;
  }
  build_header(file, identity);
  const uint16_t put = file_write(file.slot, file.header.data(), kTableHeaderBytes);
  file.header_whole = put == kTableHeaderBytes;
  file.length = put;
  return true;
}

bool table_file_write(TableFile& file, const WorkArea& area, uint16_t highest, uint16_t size) {
  if (!file.header_whole) {  // a table behind a short header would stand at the wrong offset
    report_disk_full(file);
    return false;
  }
  const uint16_t table_bytes = table_entry_bytes(highest);
  uint16_t* entries = work_entries(area);
  for (uint16_t id = 0; id <= highest; ++id) {
    const auto value = static_cast<uint16_t>(entries[id] + table_bytes);
    store_le16(reinterpret_cast<uint8_t*>(entries + id), value);  // file order, in place
  }
  // The marker goes behind entry H; with H = 999 that is the first string's
  // first two bytes, which are put back before the block is written.
  uint8_t* marker = area.base + 2 * (highest + 1);
  std::array<uint8_t, 2> kept{marker[0], marker[1]};
  store_le16(marker, kEndMarker);
  const bool table_whole = write_whole(file, area.base, table_bytes);
  marker[0] = kept[0];
  marker[1] = kept[1];
  if (!table_whole) return false;
  return write_whole(file, work_strings(area), size);
}

TableFileCrc table_file_crc(int16_t slot, std::span<uint8_t> buffer) {
  const auto chunk = static_cast<uint16_t>(std::min<size_t>(buffer.size(), 0xFFFF));
  TableFileCrc result;
  (void)file_seek(slot, 0, 0);
  crc_reset();
  for (;;) {
    const uint16_t got = file_read(slot, buffer.data(), chunk);
    if (got == 0) break;
    crc_update_bytes(buffer.first(got));
    result.length += got;
  }
  result.crc = crc_finish();
  return result;
}

bool table_file_finish(TableFile& file, std::span<uint8_t> buffer) {
  const TableFileCrc sum = table_file_crc(file.slot, buffer);
  if (file_failed(file.slot)) {  // the file may be whole; its bytes could not be read
    give_up("OOPS -- Read error!\r\n");
    explain("cannot read back \"%s\": %s", file.name.data(), os_error_text());
    return false;
  }
  if (sum.length != file.length) {  // a trailer over part of the file would lie
    give_up("OOPS -- Disk full!\r\n");
    explain("cannot read back \"%s\" whole: %lu of its %lu bytes came back", file.name.data(), sum.length,
            file.length);
    return false;
  }
  const std::array<uint8_t, 2> trailer{static_cast<uint8_t>(sum.crc >> 8),
                                       static_cast<uint8_t>(sum.crc & 0xFF)};
  if (!write_whole(file, &trailer[0], 1) || !write_whole(file, &trailer[1], 1)) return false;
  // Sealed: written to the disk, then read back whole once more, trailer
  // included, before it may replace a table the board relies on.
  const bool synced = file_sync(file.slot);
  if (!synced) file.not_on_disk = os_error_text();
  const TableFileCrc check = table_file_crc(file.slot, buffer);
  if (synced && (file_failed(file.slot) || check.crc != 0 || check.length != file.length))
    file.not_on_disk = "it reads back otherwise than it was written";
  if (file_close(file.slot) != 0 && file.not_on_disk == nullptr) file.not_on_disk = os_error_text();
  file.on_disk = file.not_on_disk == nullptr;
  file.slot = kNoSlot;
  return true;
}

bool table_file_keep(TableFile& file) {
  if (file.scratch[0] == '\0') return true;  // a device, written in place
  if (!os_scratch_rename(file.scratch_slot, file.target.data())) {
    table_file_discard(file);
    return false;
  }
  file.scratch_slot = kOsNoScratch;
  file.scratch[0] = '\0';
  return true;
}

void table_file_discard(TableFile& file) {
  if (file.slot != kNoSlot) (void)file_close(file.slot);
  file.slot = kNoSlot;
  if (file.scratch[0] == '\0') return;
  os_scratch_remove(file.scratch_slot);
  file.scratch_slot = kOsNoScratch;
  file.scratch[0] = '\0';
}
