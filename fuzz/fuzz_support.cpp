/*
 * Gives the fuzz targets their shared ground: it decodes the input bytes, resets the library
 * between runs, keeps files in a scratch directory and captures the C streams in memory. Checks
 * throughout go through one function that prints the failed claim and aborts, which the fuzzer
 * sees as a crash. The scratch directory and the two captures are process-wide state. Each capture
 * must be ended before the same stream is captured again.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "crc.h"
#include "file_table.h"
#include "format.h"
#include "os.h"
#include "pool.h"
#include "reset.h"
#include "token.h"

// Past the end this yields 0 without advancing, so decoders need no length checks and any input,
// even an empty one, decodes.
uint8_t ByteReader::u8() { return at < size ? data[at++] : 0; }

uint16_t ByteReader::u16() {
  const uint16_t low = u8();
  // The low byte is taken in a statement of its own, which fixes the order of the two reads: bytes
  // 34 12 give 0x1234.
  return static_cast<uint16_t>(low | u8() << 8);
}

uint32_t ByteReader::u32() {
  const uint32_t low = u16();
  return low | static_cast<uint32_t>(u16()) << 16;
}

std::string ByteReader::bytes(size_t n) {
  const size_t take = n < left() ? n : left();
  std::string out(reinterpret_cast<const char*>(data + at), take);
  at += take;
  return out;
}

std::string ByteReader::rest() { return bytes(left()); }

FileInput decode_file_input(const uint8_t* data, size_t size, size_t max_bytes) {
  ByteReader in{data, size};
  FileInput s;
  s.mode = in.u8();
  s.budget = (s.mode & 1) != 0;
  if (s.budget) s.budget_bytes = in.u16();
  size_t repeat = 1;
  // A count byte of 3 gives 3 copies, or 768 with bit 32 set; a count of 0 leaves the file empty.
  if ((s.mode & 2) != 0) repeat = in.u8() * ((s.mode & 32) != 0 ? 256u : 1u);
  const std::string text = in.rest();
  for (size_t i = 0; i < repeat && s.file.size() < max_bytes && !text.empty(); ++i) s.file += text;
  // The loop adds whole copies, so the last one may overshoot the limit and is cut here.
  if (s.file.size() > max_bytes) s.file.resize(max_bytes);
  return s;
}

namespace {

// One C stream sent to memory: the stream it stood for, and the bytes.
struct Capture {
  FILE* saved = nullptr;
  char* bytes = nullptr;
  size_t size = 0;
};
Capture g_out;
Capture g_err;

}  // namespace

void fuzz_require(bool ok, const char* what, const char* file, int line) {
  if (ok) return;
  // To the standard error the run began with, even inside a capture of it.
  std::fprintf(g_err.saved != nullptr ? g_err.saved : stderr, "\nfuzz check failed at %s:%d: %s\n", file,
               line, what);
  std::abort();
}

namespace {

// What the end of the process does for a run that leaves files open (the
// compiler leaves the table file of a pass that gave up open): without it
// every such input would leak a descriptor until opens begin to fail.
void close_leftover_files() {
  for (const RawSlot& raw : g_file_table.raw) {
    if (raw.handle >= 0) (void)os_close(raw.handle);
  }
  for (uint16_t i = 0; i < g_file_table.buffered_count; ++i) {
    if (g_file_table.buffered[i].handle >= 0) (void)os_close(g_file_table.buffered[i].handle);
  }
}

}  // namespace

void fuzz_reset_library() {
  close_leftover_files();  // while the pool that holds the buffered slots is still in place
  lib_reset();
}

namespace {

std::string g_temp_dir;

void remove_temp_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_temp_dir, ignored);
}

}  // namespace

const std::string& fuzz_temp_dir() {
  if (!g_temp_dir.empty()) return g_temp_dir;
  const char* base = std::getenv("TMPDIR");
  // mkdtemp writes the final name over the X's, so it needs a string of its own to change.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vorn-fuzz-XXXXXX";
  fuzz_require(mkdtemp(pattern.data()) != nullptr, "cannot make the scratch directory");
  g_temp_dir = pattern;
  std::atexit(remove_temp_dir);
  return g_temp_dir;
}

std::string fuzz_temp_file(const char* name) { return fuzz_temp_dir() + "/" + name; }

void fuzz_write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a failed write shows up in the check only after this.
  out.close();
  fuzz_require(out.good(), "cannot write a scratch file");
}

std::string fuzz_read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string, just like an empty one;
  // fuzz_file_exists tells them apart.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool fuzz_file_exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void fuzz_remove_file(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

namespace {

void capture_begin(Capture& c, FILE*& stream) {
  fuzz_require(c.saved == nullptr, "capture already running");
  // Bytes still buffered go to the real stream first. The reference then swaps stdout or stderr
  // itself, so only output through the C stream is captured, not direct writes to the descriptor.
  std::fflush(stream);
  FILE* memory = open_memstream(&c.bytes, &c.size);
  fuzz_require(memory != nullptr, "cannot open a memory stream");
  c.saved = stream;
  stream = memory;
}

std::string capture_end(Capture& c, FILE*& stream) {
  fuzz_require(c.saved != nullptr, "no capture running");
  // A memory stream's pointer and size are settled only by a flush or close, so this comes before
  // they are read; the buffer is then ours to free.
  std::fclose(stream);
  stream = c.saved;
  c.saved = nullptr;
  std::string out(c.bytes, c.size);
  std::free(c.bytes);
  c = Capture{};
  return out;
}

}  // namespace

FuzzInScratchDir::FuzzInScratchDir() : home(std::filesystem::current_path().string()) {
  fuzz_require(chdir(fuzz_temp_dir().c_str()) == 0, "cannot enter the scratch directory");
}

FuzzInScratchDir::~FuzzInScratchDir() {
  fuzz_require(chdir(home.c_str()) == 0, "cannot return from the scratch directory");
}

void fuzz_capture_begin() { capture_begin(g_out, stdout); }
std::string fuzz_capture_end() { return capture_end(g_out, stdout); }
void fuzz_capture_err_begin() { capture_begin(g_err, stderr); }
std::string fuzz_capture_err_end() { return capture_end(g_err, stderr); }

std::string fuzz_escape(const std::string& bytes, size_t max) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < max; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The backslash is escaped too, as \x5C, so an escape in the output can't be confused with the
    // same characters in the input.
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > max) out += "...";
  return out;
}
