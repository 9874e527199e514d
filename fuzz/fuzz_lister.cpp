// Fuzz target: the lister's scan of a byte stream.
//
// The input decodes into a mode byte, optional settings, and the bytes of a
// C source file, which is written to a real file in a scratch directory and
// listed twice: once by the whole program (siglist_main: file table, open,
// scan, close, warnings; its standard output captured) and once by
// lister_scan on a slot of our own, so that the state it ends in can be
// compared field by field. Both are held against the shared lister model of
// tests/model, written from the lister's rules one byte at a time with no
// short cuts, which the scan's fast path for plain bytes must match exactly.
//
// Mode bits: 1 a platform read budget follows (u16; reads fail once it is
// spent, so the scan sees only that many bytes), 2 a repeat count follows
// (u8, times 256 with bit 32; the file is the text repeated, up to 128 KiB,
// so depths can wrap and reads cross many buffer ends), 4 no file name on
// the command line, 8 a name that does not exist, 16 a memory pool too short
// for the one buffered slot.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "command.h"
#include "file_table.h"
#include "fuzz_support.h"
#include "lister.h"
#include "model.h"
#include "os.h"
#include "pool.h"

namespace {

constexpr size_t kMaxFileBytes = 1 << 17;  // a repeated text is cut here: enough to wrap a depth

using Model = support::ListerModel;

// The model sees only the bytes a read budget lets the scan read.
Model model_listing(const std::string& file, size_t readable) {
  return support::model_scan(std::string_view(file).substr(0, readable));
}

std::string model_output(const Model& m) { return support::model_listing_output(m); }

alignas(kPoolAlign) std::array<uint8_t, 4096> g_memory;

struct Setup {
  bool budget = false;
  uint16_t budget_bytes = 0;
  bool no_name = false;
  bool missing = false;
  bool short_pool = false;
  std::string file;
};

Setup decode(const uint8_t* data, size_t size) {
  FileInput in = decode_file_input(data, size, kMaxFileBytes);
  return Setup{.budget = in.budget,
               .budget_bytes = in.budget_bytes,
               .no_name = (in.mode & 4) != 0,
               .missing = (in.mode & 8) != 0,
               .short_pool = (in.mode & 16) != 0,
               .file = std::move(in.file)};
}

void start(const Setup& s) {
  fuzz_reset_library();
  const size_t pool_bytes = s.short_pool ? file_table_pool_bytes(1) - 1 : g_memory.size();
  pool_init(std::span<uint8_t>(g_memory.data(), pool_bytes));
  if (s.budget) g_os_seam.read_budget = s.budget_bytes;
}

// The whole program on its command line.
void check_program(const Setup& s, const std::string& path, const Model& m) {
  start(s);
  std::string missing = path + ".none";
  std::string name = s.missing ? missing : path;
  std::array<char*, 3> argv{const_cast<char*>("siglist"), name.data(), nullptr};
  const int argc = s.no_name ? 1 : 2;
  fuzz_capture_begin();
  const int status = siglist_main(argc, argv.data());
  const std::string out = fuzz_capture_end();
  if (s.no_name || s.missing || s.short_pool) {
    fuzz_require(status == kListerBadUsage, "a run that cannot open its file must end with the usage status");
    fuzz_require(out == kListerUsage, "a run that cannot open its file must print the usage message alone");
    return;
  }
  fuzz_require(status == kListerDone, "a completed scan must end with status 0");
  if (out != model_output(m)) {
    std::fprintf(stderr, "listing: %s\nmodel:   %s\n", fuzz_escape(out).c_str(),
                 fuzz_escape(model_output(m)).c_str());
    fuzz_require(false, "the program's listing differs from the model");
  }
}

// The scan alone, so that its end state can be compared.
void check_scan(const Setup& s, const std::string& path, const Model& m) {
  if (s.short_pool) return;
  start(s);
  fuzz_require(file_table_init(1) != 0, "the pool holds one buffered slot");
  ListerState state{.slot = file_open(path.c_str(), kOsRead)};
  fuzz_require(state.slot == 0, "the input takes buffered slot 0");
  fuzz_capture_begin();
  lister_scan(state);
  const std::string out = fuzz_capture_end();
  fuzz_require(file_close(state.slot) == 1, "closing the input succeeds");
  fuzz_require(out == m.echo, "the scan's echo differs from the model");
  fuzz_require(state.brace_depth == m.brace, "brace depth differs from the model");
  fuzz_require(state.paren_depth == m.paren, "parenthesis depth differs from the model");
  fuzz_require(state.comment_depth == m.comment, "comment depth differs from the model");
  fuzz_require(state.armed == m.armed, "armed flag differs from the model");
  fuzz_require(state.echoing == m.echoing, "echoing flag differs from the model");
  fuzz_require(state.previous == m.previous, "previous byte differs from the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setup s = decode(data, size);
  const std::string path = fuzz_temp_file("PROG.C");
  fuzz_write_file(path, s.file);
  const Model m = model_listing(s.file, s.budget ? s.budget_bytes : s.file.size());
  check_program(s, path, m);
  check_scan(s, path, m);
  fuzz_reset_library();
  return 0;
}
