// Fuzz target of the two readers of table file bytes: the layout check and
// the dump that trusts what the check passed. Built with LANGTOOL_FUZZ_REPLAY
// it is a plain program that feeds each file of the directories or files
// named on its command line through the target once, so CTest replays the
// checked-in corpus under any compiler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "crc.h"
#include "dump.h"
#include "table_image.h"

namespace {

void check_and_dump(const std::vector<uint8_t>& bytes) {
  crc_reset();
  dump_reset();
  const TableCheck check = table_check(bytes);
  if (check.ok &&
      (check.block_start + check.block_bytes + 2u != bytes.size() || check.highest >= kImageMaxIds)) {
    __builtin_trap();  // a passed file must add up to its size
  }
  (void)dump_table('S', "FUZZ.SLN", bytes);
}

}  // namespace

// The input as it is, then with its last two bytes made the right CRC, so
// that changed entries and strings get past the CRC to the dump.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exact size: a read past it is seen
  check_and_dump(bytes);
  if (size < 2 || size > kImageMaxBytes) return 0;
  crc_reset();
  for (size_t at = 0; at + 2 < size; ++at) crc_update(bytes[at]);
  const uint16_t crc = crc_finish();
  bytes[size - 2] = static_cast<uint8_t>(crc >> 8);
  bytes[size - 1] = static_cast<uint8_t>(crc & 0xFF);
  check_and_dump(bytes);
  return 0;
}

#ifdef LANGTOOL_FUZZ_REPLAY
namespace {

int replay(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An exact-size copy, so a sanitizer sees any read past the input.
  std::vector<uint8_t> exact(bytes);
  exact.shrink_to_fit();
  return LLVMFuzzerTestOneInput(exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;  // the dump's lines are not wanted here
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    if (!std::filesystem::is_directory(root)) {
      (void)replay(root);
      ++inputs;
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      (void)replay(entry.path());
      ++inputs;
    }
  }
  std::fprintf(stderr, "replayed %d inputs\n", inputs);
  return inputs > 0 ? 0 : 1;
}
#endif
