// Fuzz target: the lexing lister's scan of a byte stream (siglist --lex).
//
// The input decodes into a mode byte, optional settings, and the bytes of a
// C source file, which is written to a real file in a scratch directory and
// listed twice: once by the whole program (siglist_main with --lex; its
// standard output captured) and once by lex_scan on a slot of our own, so
// that the state it ends in can be compared field by field. Both are held
// against a run of lex_step over every byte, one at a time, which the scan's
// short cuts (its stop sets and the code loop that passes newlines and
// blanks itself) must match exactly. The rules themselves are held by the
// table of cases in tests/siglist_lex_test.cpp.
//
// Mode bits: 1 a platform read budget follows (u16; reads fail once it is
// spent, so the scan sees only that many bytes), 2 a repeat count follows
// (u8, times 256 with bit 32; the file is the text repeated, up to 128 KiB,
// so depths pass the 64 levels whose lines are kept and reads cross many
// buffer ends), 4 the prototype writer (siglist --proto) takes the heads
// instead of the console.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "command.h"
#include "file_table.h"
#include "fuzz_support.h"
#include "lex.h"
#include "lister.h"
#include "os.h"
#include "pool.h"
#include "proto.h"

namespace {

constexpr size_t kMaxFileBytes = 1 << 17;

alignas(kPoolAlign) std::array<uint8_t, 4096> g_memory;

using Setup = FileInput;
bool proto_mode(const Setup& s) { return (s.mode & 4) != 0; }

Setup decode(const uint8_t* data, size_t size) { return decode_file_input(data, size, kMaxFileBytes); }

void start(const Setup& s) {
  fuzz_reset_library();
  pool_init(g_memory);
  if (s.budget) g_os_seam.read_budget = s.budget_bytes;
}

// lex_step over every byte the scan may read, up to the first Ctrl-Z.
struct Model {
  LexState state;
  std::string echo;
  std::string output;  // echo, break and warnings
};

Model model_listing(const Setup& s) {
  Model m;
  const size_t readable = s.budget ? s.budget_bytes : s.file.size();
  if (proto_mode(s)) {
    m.state.sink = &kProtoSink;
    proto_begin("LEX.C", false, false);
  }
  fuzz_capture_begin();
  for (size_t i = 0; i < s.file.size() && i < readable; ++i) {
    const auto c = static_cast<uint8_t>(s.file[i]);
    if (c == kListerEndOfText) break;
    lex_step(m.state, c);
  }
  lex_end(m.state);
  if (proto_mode(s)) proto_finish();
  m.echo = fuzz_capture_end();
  fuzz_capture_begin();
  lex_finish(m.state);
  m.output = m.echo + fuzz_capture_end();
  return m;
}

bool same_count(const LexCount& a, const LexCount& b) {
  if (a.depth != b.depth || a.first_unmatched != b.first_unmatched || a.outer_open != b.outer_open)
    return false;
  for (size_t i = 0; i < a.open.size(); ++i) {
    if (a.open[i].depth != b.open[i].depth || a.open[i].line != b.open[i].line) return false;
  }
  return true;
}

void check_program(const Setup& s, const std::string& path, const Model& m) {
  start(s);
  std::string name = path;
  std::array<char*, 4> argv{const_cast<char*>("siglist"),
                            const_cast<char*>(proto_mode(s) ? "--proto" : "--lex"), name.data(), nullptr};
  fuzz_capture_begin();
  const int status = siglist_main(3, argv.data());
  const std::string out = fuzz_capture_end();
  fuzz_require(status == kListerDone, "a completed scan must end with status 0");
  if (out != m.output) {
    std::fprintf(stderr, "listing: %s\nbyte by byte: %s\n", fuzz_escape(out).c_str(),
                 fuzz_escape(m.output).c_str());
    fuzz_require(false, "the program's listing differs from lex_step over every byte");
  }
}

void check_scan(const Setup& s, const std::string& path, const Model& m) {
  start(s);
  fuzz_require(file_table_init(1) != 0, "the pool holds one buffered slot");
  LexState state;
  if (proto_mode(s)) {
    state.sink = &kProtoSink;
    proto_begin("LEX.C", false, false);
  }
  state.slot = file_open(path.c_str(), kOsRead);
  fuzz_require(state.slot == 0, "the input takes buffered slot 0");
  fuzz_capture_begin();
  lex_scan(state);
  if (proto_mode(s)) proto_finish();
  const std::string out = fuzz_capture_end();
  fuzz_require(file_close(state.slot) == 1, "closing the input succeeds");
  const LexState& want = m.state;
  fuzz_require(out == m.echo, "the scan's echo differs from lex_step over every byte");
  fuzz_require(state.mode == want.mode && state.outer == want.outer, "mode differs");
  fuzz_require(state.pending == want.pending, "pending byte differs");
  fuzz_require(state.line_start == want.line_start, "line start differs");
  fuzz_require(state.echoing == want.echoing, "echoing flag differs");
  fuzz_require(state.line == want.line, "line differs");
  fuzz_require(state.comment_line == want.comment_line, "comment line differs");
  fuzz_require(state.splice == want.splice && state.dead == want.dead, "splice or shut branch differs");
  fuzz_require(state.group_depth == want.group_depth && state.groups_beyond == want.groups_beyond,
               "conditional groups differ");
  for (uint16_t i = 0; i < state.group_depth; ++i) {
    fuzz_require(state.groups[i].if_line == want.groups[i].if_line && state.groups[i].if_line <= state.line,
                 "a group's #if line differs or lies past the end");
  }
  fuzz_require(same_count(state.braces, want.braces), "brace count differs");
  fuzz_require(same_count(state.parens, want.parens), "parenthesis count differs");
  for (const LexCount* count : {&state.braces, &state.parens}) {
    const uint32_t blame = lex_blame_line(*count);
    const bool unbalanced = count->depth != 0 || count->first_unmatched != 0;
    fuzz_require((blame != 0) == unbalanced, "a warning names a line exactly when the pair does not balance");
    fuzz_require(blame <= state.line, "a warning names a line of the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setup s = decode(data, size);
  const std::string path = fuzz_temp_file("LEX.C");
  fuzz_write_file(path, s.file);
  start(s);
  const Model m = model_listing(s);
  check_program(s, path, m);
  check_scan(s, path, m);
  fuzz_reset_library();
  return 0;
}
