// Fuzz target: file_read_line over arbitrary bytes and buffer sizes.
//
// Input: a mode byte (bit 0: read through a raw slot instead of a buffered
// one; bit 1: a u16 platform read budget follows, after which reads fail;
// bits 2-3: one to four line sizes follow), one byte per size, then the
// file's bytes. A size byte below 0xF0 gives size = byte - 4 (-4 to 235, so
// sizes of 1 and below come up often); 0xF0 and up give larger sizes from a
// table. The file is written to a scratch directory and read line by line to
// its end, the sizes taken in turn.
//
// Checks, for every call: nothing is written at or behind dst[size] (a guard
// region) nor, for a size of 0 or less, anywhere; a call of size 1 or less
// answers 0 and reads nothing; each line is shorter than its size, holds no
// 0x0A, 0x0D, 0x8D or 0x1A byte, and ends with a terminator right behind
// its bytes (a zero byte of the file is stored as data, so a line's length
// is the model's, not strlen); the result is 1 exactly when a byte other
// than 0x1A was read.
// At the end: the lines put together give the bytes that could be read with
// those four values removed, and the line breaks fall where a reader that
// stops at a line feed or a full buffer puts them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "file_table.h"
#include "fuzz_support.h"
#include "os.h"
#include "pool.h"

namespace {

constexpr size_t kGuardBytes = 32;
constexpr char kGuard = static_cast<char>(0xC3);
constexpr int16_t kLargeSizes[16] = {255, 256, 257, 511, 512, 513, 1023, 1024,
                                     1025, 4095, 4096, 8192, 32767, -32768, -256, 2};

int16_t size_of(uint8_t b) { return b < 0xF0 ? static_cast<int16_t>(b - 4) : kLargeSizes[b - 0xF0]; }

bool dropped(uint8_t c) { return c == 0x0A || c == 0x0D || c == 0x8D || c == 0x1A; }

struct Setup {
  bool raw = false;
  bool budget = false;
  uint16_t budget_bytes = 0;
  std::vector<int16_t> sizes;
  std::string file;
};

Setup decode(const uint8_t* data, size_t size) {
  ByteReader in{data, size};
  Setup s;
  const uint8_t mode = in.u8();
  s.raw = (mode & 1) != 0;
  s.budget = (mode & 2) != 0;
  if (s.budget) s.budget_bytes = in.u16();
  const size_t count = ((mode >> 2) & 3) + 1u;
  for (size_t i = 0; i < count; ++i) s.sizes.push_back(size_of(in.u8()));
  s.file = in.rest();
  return s;
}

// One line as the reader must deliver it from `at` on: a line feed ends it,
// as does a full buffer; 0x1A is skipped unseen, CR and 0x8D are skipped.
struct ModelLine {
  std::string text;
  int16_t result = 0;
};

ModelLine model_line(const std::string& bytes, size_t& at, int16_t size) {
  ModelLine line;
  if (size <= 1) return line;
  while (line.text.size() < static_cast<size_t>(size - 1) && at < bytes.size()) {
    const auto c = static_cast<uint8_t>(bytes[at++]);
    if (c == 0x1A) continue;
    line.result = 1;
    if (c == 0x0D || c == 0x8D) continue;
    if (c == 0x0A) break;
    line.text += static_cast<char>(c);
  }
  return line;
}

alignas(kPoolAlign) std::array<uint8_t, 2048> g_memory;

int16_t open_input(const Setup& s, const std::string& path) {
  pool_init(g_memory);
  fuzz_require(file_table_init(1) != 0, "the pool holds one buffered slot");
  if (s.budget) g_os_seam.read_budget = s.budget_bytes;
  const int16_t slot = file_open(path.c_str(), s.raw ? kRawRequest : 0);
  fuzz_require(slot == (s.raw ? 1 : 0), "the input takes the slot asked for");
  return slot;
}

// One call; answers its result after checking everything about it.
int16_t read_one(int16_t slot, int16_t size, const std::string& readable, size_t& model_at, std::string& joined) {
  const size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  std::vector<char> dst(room + kGuardBytes, kGuard);
  const int16_t result = file_read_line(slot, dst.data(), size);
  const ModelLine want = model_line(readable, model_at, size);
  for (size_t i = room; i < dst.size(); ++i) fuzz_require(dst[i] == kGuard, "write at or past dst[size]");
  if (size <= 0) {
    fuzz_require(result == 0, "a size of 0 or less answers 0");
    return result;
  }
  // A zero byte in the file is stored like any other, so the line's length
  // is the model's: its bytes, then the terminator, then untouched bytes.
  const size_t length = want.text.size();
  fuzz_require(length < room, "a line must be shorter than its size");
  fuzz_require(dst[length] == '\0', "the line is not terminated behind its bytes");
  for (size_t i = length + 1; i < room; ++i) fuzz_require(dst[i] == kGuard, "write behind the terminator");
  const std::string line(dst.data(), length);
  for (char c : line) fuzz_require(!dropped(static_cast<uint8_t>(c)), "a line holds a byte that must be dropped");
  if (size == 1) fuzz_require(result == 0, "a size of 1 answers 0");
  fuzz_require(result == want.result, "result differs from the model");
  fuzz_require(line == want.text, "line differs from the model");
  joined += line;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  const Setup s = decode(data, size);
  const std::string path = fuzz_temp_file("LINES.TXT");
  fuzz_write_file(path, s.file);
  const std::string readable = s.budget ? s.file.substr(0, s.budget_bytes) : s.file;
  const int16_t slot = open_input(s, path);

  std::string joined;
  size_t model_at = 0;
  bool ended = false;
  size_t calls_with_room = 0;
  for (size_t call = 0; !ended; ++call) {
    const int16_t line_size = s.sizes[call % s.sizes.size()];
    const int16_t result = read_one(slot, line_size, readable, model_at, joined);
    if (line_size > 1) {
      ended = result == 0;
      fuzz_require(++calls_with_room <= readable.size() + 1, "a line read with room made no progress");
    } else if (call + 1 >= s.sizes.size() && calls_with_room == 0) {
      break;  // every size leaves no room: nothing can be read
    }
  }

  if (calls_with_room == 0) {
    uint8_t first = 0;
    const uint16_t got = file_read(slot, &first, 1);
    fuzz_require(got == (readable.empty() ? 0 : 1), "a line read without room must not read");
    fuzz_require(got == 0 || first == static_cast<uint8_t>(readable[0]), "a line read without room moved on");
  } else {
    std::string kept;
    for (char c : readable) {
      if (!dropped(static_cast<uint8_t>(c))) kept += c;
    }
    fuzz_require(joined == kept, "the lines together differ from the input without its dropped bytes");
    fuzz_require(model_at == readable.size(), "the reader stopped before the end of the input");
  }
  fuzz_require(file_close(slot) == (s.raw ? 0 : 1), "closing the input succeeds");
  fuzz_reset_library();
  return 0;
}
