// Fuzz target of the companion tool's two readers of table file bytes: the
// layout check, and the dump that trusts what the check passed. A file that
// the shared table reader of tests/model finds laid out as the compiler
// writes one must pass the check with the same figures. (The check may pass
// more: it asks only what the system needs to load a table.)
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dump.h"
#include "fuzz_support.h"
#include "model.h"
#include "table_image.h"

namespace {

void check_and_dump(const std::vector<uint8_t>& bytes) {
  fuzz_reset_library();
  const TableCheck check = table_check(bytes);
  if (check.ok) {
    fuzz_require(check.block_start + check.block_bytes + 2u == bytes.size() && check.highest < kMaxStringIds,
                 "a file that passed the check adds up to its size");
  }
  const support::TableReading reading =
      support::read_table(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (reading.fault.empty()) {
    fuzz_require(check.ok, "a table the model reads as sound fails the check");
    fuzz_require(check.highest == reading.highest && check.strings == reading.string_count &&
                     check.block_bytes == reading.block.size(),
                 "the check's figures differ from the model's");
  }
  fuzz_capture_begin();  // the dump's lines are not wanted here
  (void)dump_table('S', "FUZZ.SLN", bytes);
  (void)fuzz_capture_end();
}

}  // namespace

// The input as it is, then with its last two bytes made the right CRC (the
// model's, not the library's, so a wrong CRC in the library shows), so that
// changed entries and strings get past the CRC to the dump.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exact size: a read past it is seen
  check_and_dump(bytes);
  if (size < 2 || size > kTableMaxBytes) return 0;
  const uint16_t crc = support::crc16_xmodem(std::string_view(reinterpret_cast<const char*>(data), size - 2));
  bytes[size - 2] = static_cast<uint8_t>(crc >> 8);
  bytes[size - 1] = static_cast<uint8_t>(crc & 0xFF);
  check_and_dump(bytes);
  return 0;
}
