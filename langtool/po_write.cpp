// How this works: libgettextpo writes only by file name and says nothing
// of a write that came up short, so it is given the write end of a pipe by
// name (/dev/fd/N on Linux, a named pipe on Windows: os_named_pipe), and a
// thread of ours beside it reads the other end
// into the output with checked writes. The thread must run while the
// library writes: a pipe holds 64 KiB, and a writer with no reader waits for
// ever. The library's own writes into a pipe cannot come up short while its
// reader lives, so what reaches the output is exactly what the library
// wrote, or the output knows it is not.
#include "po_write.h"

#include <array>
#include <cstdint>

#include "os.h"
#include "po_content.h"
#include "po_lib.h"

namespace {

constexpr uint16_t kDrainBytes = 32768;

struct Drain {
  int16_t from = kOsNoHandle;
  Output* out = nullptr;
  bool read_failed = false;
};
Drain s_drain;
std::array<uint8_t, kDrainBytes> s_drain_chunk;     // zero-filled storage, apart from the -1 handle above
std::array<char, 4 * kDrainBytes> s_drain_spelled;  // the chunk with its control bytes as octal escapes

// Runs in the thread: to the end of the pipe, even after the output has
// failed, so that the library is never left waiting.
void drain(void* arg) {
  Drain& d = *static_cast<Drain*>(arg);
  for (;;) {
    const OsRead got = os_read_checked(d.from, s_drain_chunk.data(), kDrainBytes);
    if (got.count > 0) {  // ESC and the others gettext is quiet about, which the library writes raw
      const size_t n = po_octal_controls(s_drain_chunk.data(), got.count, s_drain_spelled);
      (void)output_write(*d.out, s_drain_spelled.data(), n);  // a failure stays in the output
    }
    if (got.failed) d.read_failed = true;
    if (got.count == 0 || got.failed) return;
  }
}

void say_cause(const Output& out, const char* text) {
  po_sayf(output_shown(out), 0, "error", "%s (%s)", text, os_error_text());
}

}  // namespace

bool po_write(po_file_t file, Output& out) {
  int16_t read_end = kOsNoHandle;
  int16_t write_end = kOsNoHandle;
  std::array<char, 64> name{};
  if (!os_named_pipe(read_end, write_end, name.data(), static_cast<uint16_t>(name.size()))) {
    say_cause(out, "no pipe can be made to write it through");
    return false;
  }
  s_drain = Drain{.from = read_end, .out = &out};
  OsThread reader;
  if (!os_thread_start(reader, drain, &s_drain)) {
    say_cause(out, "no thread can be started to write it through");
    (void)os_close(read_end);  // nothing went through them
    (void)os_close(write_end);
    return false;
  }
  // The library opens the name and then takes a second descriptor for it,
  // and falls over when there is none: it is asked to write only when both
  // are there.
  if (!os_descriptors_spare(2)) {
    say_cause(out, "too few descriptors are left to write it");
    (void)os_close(write_end);  // the reader sees the end at once
    os_thread_join(reader);
    (void)os_close(read_end);
    return false;
  }
  po_lib_reset();
  g_po_lib.file = output_shown(out);
  g_po_lib.output = &out;
  (void)po_file_write(file, name.data(), po_lib_handler());  // the same file; its errors are counted
  g_po_lib.output = nullptr;
  (void)os_close(write_end);  // the library's own descriptor is closed by now: the reader sees the end
  os_thread_join(reader);
  (void)os_close(read_end);  // read to its end
  if (g_po_lib.errors != 0) {
    po_lib_print(output_shown(out));
    return false;
  }
  if (s_drain.read_failed) {
    say_cause(out, "the library's output cannot be read from its pipe");
    return false;
  }
  return true;
}
