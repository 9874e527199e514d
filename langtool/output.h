// Every file a langtool command writes under -o, and standard output for
// those that write there instead: the bytes go to a scratch file first, and
// only a run that wrote them all puts them in place.
//
// What the name finally leads to decides (its links followed):
// - a regular file, or nothing yet: the scratch file is made beside it (in
//   the directory of a link's target, so the link stays a link) and renamed
//   over it, keeping its mode and, where the user may set them, its owner and
//   group;
// - a FIFO, a character device or one of the process's own descriptors
//   (/dev/stdout, /dev/fd/N; also standard output when no name is given): the
//   scratch file is private, in $TMPDIR, and is copied there at the end;
// - a directory, a socket or a block device is refused, as is an output that
//   is the same file as one of the inputs, before anything is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "os.h"

inline constexpr uint16_t kOutputPathBytes = 4096;

enum class OutputWay : uint8_t {
  kReplace,  // a regular file, replaced in one step
  kStream,   // written straight through at the end
};

struct Output {
  const char* name = nullptr;  // as the user gave it; nullptr: standard output
  OutputWay way = OutputWay::kReplace;
  int descriptor = kOsNoDescriptor;              // the process's own descriptor it names
  OsNode before{};                               // what stood there when the run began
  std::array<char, kOutputPathBytes> path{};     // where the name finally leads
  std::array<char, kOutputPathBytes> scratch{};  // the file written first
  int16_t handle = kOsNoHandle;                  // of the scratch file
  int16_t stream = kOsNoHandle;                  // of the FIFO, device or descriptor
  int scratch_slot = kOsNoScratch;               // in the platform's list of files removed on a signal
  bool failed = false;                           // a write came up short
  std::array<char, 128> cause{};                 // its reason, as the platform gave it
};

// Where NAME (nullptr: standard output) leads, checked before anything is
// read: kToolOk, or kToolCannotWrite (said on standard error) for a directory, a
// socket or a block device, links that lead nowhere, or the same file as one
// of `inputs` (by device and inode, through any spelling or link; standard
// output, which the shell opened, is not held against them).
[[nodiscard]] int output_prepare(Output& out, const char* name, std::span<const char* const> inputs);

// Makes the scratch file (and opens a FIFO or device, which may wait for its
// reader); false, said, when that cannot be done.
[[nodiscard]] bool output_open(Output& out);

// The path of the scratch file, for a writer that needs a name.
const char* output_scratch(const Output& out);

// Appends to the scratch file; false once any write has come up short (the
// cause is kept for output_commit, which says it).
bool output_write(Output& out, const void* bytes, size_t count);

// Puts what was written in place: synced and renamed over the file, or
// copied into the stream. False, said on standard error, when a write, the
// sync, the close, the rename or the copy failed; a replaced file is then
// left as it was.
[[nodiscard]] bool output_commit(Output& out);

// Removes the scratch file; the output stays as it was. For a run that gives
// up; safe to call more than once, and after output_commit.
void output_discard(Output& out);

// The name to show: as given, or "standard output".
const char* output_shown(const Output& out);
