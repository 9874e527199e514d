// Fuzz target: file_read_line over arbitrary bytes and buffer sizes.
//
// Input: a mode byte (bit 0: read through a raw slot instead of a buffered
// one; bit 1: a u16 platform read budget follows, after which reads fail;
// bits 2-3: one to four steps follow), one byte per step, then the file's
// bytes. A step byte below 0xF0 is a line read of size = byte - 4 (-4 to 235,
// so sizes of 1 and below come up often); 0xF0 to 0xFD give larger sizes
// from a table; 0xFE asks file_seek for the position (offset 0 from the
// current one), which must be the count of bytes taken so far; 0xFF reads one
// byte with file_read between the lines, which must be the next byte of the
// file. The file is written to a scratch directory and read to its end, the
// steps taken in turn.
//
// Checks, for every line read: nothing is written at or behind dst[size]
// (a guard region) nor, for a size of 0 or less, anywhere; a read of size 1
// or less answers 0 and takes nothing; each line is shorter than its size,
// holds no 0x0A, 0x0D, 0x8D or 0x1A byte, and ends with a terminator right
// behind its bytes (a zero byte of the file is stored as data, so a line's
// length is the model's, not strlen); the result is 1 exactly when a byte
// other than 0x1A was read; the line breaks fall where a reader that stops at
// a line feed or a full buffer puts them. At the end: the lines put together
// give the bytes that could be read, less those four values and the bytes
// the one-byte reads took, and the position is the count of bytes taken.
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
constexpr int16_t kLargeSizes[14] = {255,  256,  257,  511,  512,  513,   1023,
                                     1024, 1025, 4095, 4096, 8192, 32767, -32768};

enum class StepKind : uint8_t { kLine, kTell, kByte };

struct Step {
  StepKind kind = StepKind::kLine;
  int16_t size = 0;  // of a line read
};

Step step_of(uint8_t b) {
  if (b == 0xFE) return {StepKind::kTell, 0};
  if (b == 0xFF) return {StepKind::kByte, 0};
  return {StepKind::kLine, b < 0xF0 ? static_cast<int16_t>(b - 4) : kLargeSizes[b - 0xF0]};
}

bool dropped(uint8_t c) { return c == 0x0A || c == 0x0D || c == 0x8D || c == 0x1A; }

struct Setup {
  bool raw = false;
  bool budget = false;
  uint16_t budget_bytes = 0;
  std::vector<Step> steps;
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
  for (size_t i = 0; i < count; ++i) s.steps.push_back(step_of(in.u8()));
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
int16_t read_one(int16_t slot, int16_t size, const std::string& readable, size_t& model_at,
                 std::string& joined) {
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
  for (char c : line)
    fuzz_require(!dropped(static_cast<uint8_t>(c)), "a line holds a byte that must be dropped");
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

  // Only a line read with room can see the end; without one, the steps run once.
  bool can_end = false;
  for (const Step& step : s.steps) can_end = can_end || (step.kind == StepKind::kLine && step.size > 1);
  std::string joined;             // the lines, put together
  std::vector<bool> taken_alone;  // bytes that a one-byte read took between the lines
  size_t model_at = 0;
  bool ended = false;
  size_t calls = 0;
  for (size_t call = 0; !ended && (can_end || call < s.steps.size()); ++call) {
    fuzz_require(++calls <= (readable.size() + 2) * s.steps.size(), "the reads made no progress");
    const Step& step = s.steps[call % s.steps.size()];
    if (step.kind == StepKind::kTell) {
      fuzz_require(file_seek(slot, 0, 1) == static_cast<int32_t>(model_at),
                   "the position is not the bytes taken");
    } else if (step.kind == StepKind::kByte) {
      uint8_t c = 0;
      const uint16_t got = file_read(slot, &c, 1);
      fuzz_require(got == (model_at < readable.size() ? 1 : 0),
                   "a one-byte read between lines got the wrong count");
      if (got == 1)
        fuzz_require(c == static_cast<uint8_t>(readable[model_at++]), "a one-byte read got the wrong byte");
      taken_alone.resize(model_at, false);
      if (got == 1) taken_alone[model_at - 1] = true;
    } else {
      const int16_t result = read_one(slot, step.size, readable, model_at, joined);
      if (step.size > 1) ended = result == 0;
    }
  }

  fuzz_require(file_seek(slot, 0, 1) == static_cast<int32_t>(model_at),
               "the position at the end is not the bytes taken");
  if (can_end) {
    taken_alone.resize(readable.size(), false);
    std::string kept;
    for (size_t i = 0; i < readable.size(); ++i) {
      if (!taken_alone[i] && !dropped(static_cast<uint8_t>(readable[i]))) kept += readable[i];
    }
    fuzz_require(joined == kept, "the lines together differ from the input without its dropped bytes");
    fuzz_require(model_at == readable.size(), "the reader stopped before the end of the input");
  }
  fuzz_require(file_close(slot) == (s.raw ? 0 : 1), "closing the input succeeds");
  fuzz_reset_library();
  return 0;
}
