// Fuzz target of the companion tool's two readers of table file bytes: the
// layout check, and the dump that trusts what the check passed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "crc.h"
#include "dump.h"
#include "fuzz_support.h"
#include "table_image.h"

namespace {

void check_and_dump(const std::vector<uint8_t>& bytes) {
  fuzz_reset_library();
  const TableCheck check = table_check(bytes);
  if (check.ok) {
    fuzz_require(check.block_start + check.block_bytes + 2u == bytes.size() && check.highest < kMaxStringIds,
                 "a file that passed the check adds up to its size");
  }
  fuzz_capture_begin();  // the dump's lines are not wanted here
  (void)dump_table('S', "FUZZ.SLN", bytes);
  (void)fuzz_capture_end();
}

}  // namespace

// The input as it is, then with its last two bytes made the right CRC, so
// that changed entries and strings get past the CRC to the dump.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exact size: a read past it is seen
  check_and_dump(bytes);
  if (size < 2 || size > kTableMaxBytes) return 0;
  crc_reset();
  for (size_t at = 0; at + 2 < size; ++at) crc_update(bytes[at]);
  const uint16_t crc = crc_finish();
  bytes[size - 2] = static_cast<uint8_t>(crc >> 8);
  bytes[size - 1] = static_cast<uint8_t>(crc & 0xFF);
  check_and_dump(bytes);
  return 0;
}
