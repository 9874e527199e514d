// How this works: output_prepare follows the name to what it finally leads
// to and decides the way once, before the command reads anything, so that a
// refusal costs nothing and an input named as the output is never opened
// for writing. Either way the bytes go to a scratch file made exclusively
// (never through a planted link) and the output is touched only at commit:
// a regular file is replaced by rename, so a reader sees the old file or
// the new one and never a torn one; a stream gets the scratch file's bytes,
// each read and each write checked, so a cut copy is never called whole.
#include "output.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "diag.h"
#include "format.h"
#include "status.h"
#include "text.h"

namespace {

constexpr uint16_t kChunk = 32768;

const char* shown(const Output& out) { return out.name != nullptr ? out.name : "standard output"; }

// "langtool: COMMAND: NAME: TEXT", with the system's words for the cause when it gave any.
void say(const Output& out, const char* text, const char* cause, const char* fate = "") {
  std::array<char, 512> line{};
  if (*cause != '\0') {
    (void)buf_print(line, "%s (%s)%s", text, cause, fate);
  } else {
    (void)buf_print(line, "%s%s", text, fate);
  }
  diag_file_error(shown(out), line.data());  // the name whole, however long
}

// An output that cannot be written as named: refused before anything is read.
int refuse(const Output& out, const char* text, const char* input = nullptr) {
  diag_error("%s: %s%s; nothing is read or written", shown(out), text, input != nullptr ? input : "");
  return kToolCannotWrite;
}

bool same_node(const OsNode& a, const OsNode& b) {
  return a.kind != OsNodeKind::kMissing && b.kind != OsNodeKind::kMissing && a.device == b.device &&
         a.inode == b.inode;
}

// Writes all of it, in the pieces the platform takes; false on a short write.
bool write_all(int16_t handle, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const auto piece = static_cast<uint16_t>(std::min<size_t>(count, kChunk));
    if (os_write(handle, bytes, piece) != piece) return false;
    bytes += piece;
    count -= piece;
  }
  return true;
}

// The reason the platform gave for its last failure, kept before another call can replace it.
using Cause = std::array<char, 128>;
Cause cause_now() {
  Cause cause{};
  (void)text_copy(cause, os_error_text());
  return cause;
}

// The scratch file from its start into the stream; false on a failed read or write.
bool copy_to_stream(Output& out) {
  if (os_seek(out.handle, 0, 0) != 0) return false;
  std::array<uint8_t, kChunk> chunk{};
  for (;;) {
    const OsRead got = os_read_checked(out.handle, chunk.data(), kChunk);
    if (got.failed) return false;
    if (got.count == 0) return true;
    if (!write_all(out.stream, chunk.data(), got.count)) return false;
  }
}

void close_handle(int16_t& handle) {
  if (handle != kOsNoHandle) (void)os_close(handle);  // only after a failure, or read-only use
  handle = kOsNoHandle;
}

bool commit_stream(Output& out) {
  const bool copied = copy_to_stream(out);
  const Cause copy_cause = cause_now();
  const bool closed = os_close(out.stream) == 0;
  const Cause close_cause = cause_now();
  out.stream = kOsNoHandle;
  output_discard(out);
  if (!copied || !closed) {
    say(out, "cannot be written", (!copied ? copy_cause : close_cause).data(),
        "; what it received is incomplete");
    return false;
  }
  return true;
}

bool commit_replace(Output& out) {
  const bool synced = os_sync(out.handle);  // the data is on the disk before the name leads to it
  const Cause sync_cause = cause_now();
  const bool closed = os_close(out.handle) == 0;
  const Cause close_cause = cause_now();
  out.handle = kOsNoHandle;
  if (!synced || !closed) {
    output_discard(out);
    say(out, "cannot be written", (!synced ? sync_cause : close_cause).data(), "; it is left as it was");
    return false;
  }
  // With the signals held off, so that the clean-up never removes the file renamed into place.
  const bool renamed = out.scratch_slot != kOsNoScratch ? os_scratch_rename(out.scratch_slot, out.path.data())
                                                        : os_rename(out.scratch.data(), out.path.data());
  if (!renamed) {
    const Cause cause = cause_now();
    output_discard(out);
    say(out, "cannot be replaced", cause.data(), "; it is left as it was");
    return false;
  }
  out.scratch_slot = kOsNoScratch;
  out.scratch[0] = '\0';
  // The new file is whole under its name already; a directory that cannot be
  // synced only leaves the rename to the system's own time, as any editor does.
  (void)os_sync_directory(out.path.data());
  return true;
}

}  // namespace

int output_prepare(Output& out, const char* name, std::span<const char* const> inputs) {
  out = Output{.name = name};
  if (name == nullptr) {
    out.way = OutputWay::kStream;
    out.descriptor = 1;
    (void)text_copy(out.path, "/dev/stdout");
  } else {
    const OsLeadsTo leads = os_leads_to(name, out.path.data(), static_cast<uint16_t>(out.path.size()));
    // The system's own reason: a folder that is not there, a loop of links,
    // a name too long.
    if (!leads.ok)
      return refuse(out, leads.reserved ? "is a device name reserved by Windows" : os_error_text());
    out.descriptor = leads.descriptor;
  }
  out.before = os_node(out.path.data());
  switch (out.before.kind) {
    case OsNodeKind::kDirectory:
      return refuse(out, "is a directory; -o names the file to write");
    case OsNodeKind::kOther:
      if (out.descriptor == kOsNoDescriptor)
        return refuse(out, "is neither a file, a FIFO nor a character device");
      break;
    case OsNodeKind::kFifo:
    case OsNodeKind::kCharDevice:
      out.way = OutputWay::kStream;
      break;
    case OsNodeKind::kMissing:
    case OsNodeKind::kRegular:
      break;
  }
  if (out.descriptor != kOsNoDescriptor) out.way = OutputWay::kStream;
  for (const char* input : inputs) {
    if (name != nullptr && input != nullptr && same_node(out.before, os_node(input)))
      return refuse(out, "is the same file as the input ", input);
  }
  return kToolOk;
}

bool output_open(Output& out) {
  const bool replace = out.way == OutputWay::kReplace;
  if (replace) {  // beside the file, with its mode, owner and group, and listed for the clean-up
    std::array<char, kOutputPathBytes> target{};
    const OsReplacement opened =
        os_replace_open(out.path.data(), target.data(), static_cast<uint16_t>(target.size()),
                        out.scratch.data(), static_cast<uint16_t>(out.scratch.size()));
    out.handle = opened.handle;
    out.scratch_slot = opened.scratch_slot;
  } else {  // a stream's: in $TMPDIR, private
    // Signals wait while the file is made and listed: one that came between
    // the two would leave it behind.
    os_signals_hold();
    out.handle = os_temp_open(out.scratch.data(), static_cast<uint16_t>(out.scratch.size()), nullptr);
    if (out.handle != kOsNoHandle) out.scratch_slot = os_scratch_add(out.scratch.data());  // full: not listed
    os_signals_release();
  }
  if (out.handle == kOsNoHandle || out.scratch[0] == '\0') {
    const Cause cause = cause_now();
    close_handle(out.handle);  // a device that became one since: not ours to write straight
    out.scratch[0] = '\0';
    say(out, replace ? "no file can be made beside it to write in" : "no scratch file can be made in $TMPDIR",
        cause.data());
    return false;
  }
  if (replace) return true;
  out.stream = out.descriptor != kOsNoDescriptor ? os_dup(out.descriptor) : os_open_stream(out.path.data());
  if (out.stream == kOsNoHandle) {
    const Cause cause = cause_now();
    output_discard(out);
    say(out, "cannot be opened to write in", cause.data());
    return false;
  }
  return true;
}

const char* output_scratch(const Output& out) { return out.scratch.data(); }

bool output_write(Output& out, const void* bytes, size_t count) {
  if (out.failed) return false;
  if (write_all(out.handle, static_cast<const uint8_t*>(bytes), count)) return true;
  out.failed = true;
  (void)text_copy(out.cause, os_error_text());
  return false;
}

bool output_commit(Output& out) {
  if (out.failed) {
    say(out, "cannot be written", out.cause.data(),
        out.way == OutputWay::kReplace ? "; it is left as it was" : "; nothing is written");
    output_discard(out);
    return false;
  }
  return out.way == OutputWay::kReplace ? commit_replace(out) : commit_stream(out);
}

void output_discard(Output& out) {
  close_handle(out.handle);
  close_handle(out.stream);
  if (out.scratch_slot != kOsNoScratch) {
    os_scratch_remove(out.scratch_slot);
  } else if (out.scratch[0] != '\0') {
    (void)os_remove(out.scratch.data());  // ours, made anew: nothing else to do
  }
  out.scratch_slot = kOsNoScratch;
  out.scratch[0] = '\0';
}

const char* output_shown(const Output& out) { return shown(out); }
