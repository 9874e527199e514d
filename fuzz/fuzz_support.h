// Helpers shared by the fuzz targets: a reader that decodes the fuzzer's
// bytes into the values a target needs, a scratch directory for real files,
// a capture of standard output, the reset of every library module between
// inputs, and the check that stops a run on a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Takes values off the front of the input; past its end every value is 0 and
// every text empty, so any input decodes into something.
struct ByteReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;

  bool empty() const { return at >= size; }
  size_t left() const { return at < size ? size - at : 0; }
  uint8_t u8();
  uint16_t u16();               // little-endian
  uint32_t u32();               // little-endian
  std::string bytes(size_t n);  // up to n bytes, fewer at the end
  std::string rest();           // everything not yet taken
};

// The input layout both listers' targets share: a mode byte (bit 0: a 16-bit
// read budget follows; bit 1: a repeat count follows, times 256 with bit 5),
// then the file's text, repeated and cut at max_bytes. The mode's other bits
// are the target's own.
struct FileInput {
  uint8_t mode = 0;
  bool budget = false;
  uint16_t budget_bytes = 0;
  std::string file;
};
FileInput decode_file_input(const uint8_t* data, size_t size, size_t max_bytes);

// Stops the run (abort, so libFuzzer keeps the input and a replay fails)
// when `ok` is false, naming the broken invariant and where it was checked.
// (__builtin_FILE and __builtin_LINE: clang 14 has no std::source_location.)
void fuzz_require(bool ok, const char* what, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE());

// Every library module back to its process-start state: fuzzers run many
// inputs in one process, and state left over from one input would make the
// next one's result depend on the order of the inputs.
void fuzz_reset_library();

// A scratch directory made once per process (removed at exit) and the path
// of a file in it.
const std::string& fuzz_temp_dir();
std::string fuzz_temp_file(const char* name);
void fuzz_write_file(const std::string& path, const std::string& bytes);
std::string fuzz_read_file(const std::string& path);  // "" when missing
bool fuzz_file_exists(const std::string& path);
void fuzz_remove_file(const std::string& path);

// The programs work in the current directory: while one of these lives, the
// run is in the scratch directory, and then back where it was, since the
// fuzzer reads its corpus by relative paths between runs.
struct FuzzInScratchDir {
  std::string home;
  FuzzInScratchDir();
  ~FuzzInScratchDir();
  FuzzInScratchDir(const FuzzInScratchDir&) = delete;
  FuzzInScratchDir& operator=(const FuzzInScratchDir&) = delete;
};

// Standard output goes to memory between begin and end; end returns what was
// written. The programs print through the C runtime's stdout, so swapping
// the stream catches every byte without touching the code under test.
void fuzz_capture_begin();
std::string fuzz_capture_end();
// The same for standard error, where langtool's findings go. Sanitizer
// reports write to the descriptor, not the C stream, so they still show.
void fuzz_capture_err_begin();
std::string fuzz_capture_err_end();

// Bytes in printable form for a failure report, cut to `max` bytes.
std::string fuzz_escape(const std::string& bytes, size_t max = 200);
