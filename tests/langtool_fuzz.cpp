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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  crc_reset();
  dump_reset();
  const std::span<const uint8_t> file(data, size);
  const TableCheck check = table_check(file);
  if (check.ok && (check.block_start + check.block_bytes + 2u != size || check.highest >= kImageMaxIds)) {
    __builtin_trap();  // a passed file must add up to its size
  }
  (void)dump_table('S', "FUZZ.SLN", file);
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
