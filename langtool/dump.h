// langtool dump: turns NAME.SLN and NAME.CLN back into a language source that
// the compiler makes into tables in which every ID leads to the same string.
//
// Every message of the dump is a comment line of the source it writes, so its
// output can be fed to the compiler as it stands.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "table_image.h"

inline constexpr uint16_t kDumpLineMax = 255;  // the compiler's line reader cuts longer lines
inline constexpr uint16_t kDumpLineBytes = 512;  // room to build a line before its length is judged
inline constexpr int32_t kDumpNoOwner = -1;

// Scratch of one table's dump.
struct DumpWork {
  std::array<uint16_t, kTableMaxIds> entries{};  // entry values of IDs 0..H
  std::array<uint16_t, kTableMaxIds> order{};    // IDs in the order of the positions they lead to
  std::array<char, kDumpLineBytes> line{};
};
extern DumpWork g_dump_work;
void dump_reset();  // back to the process-start state (tests)

// The string as a quoted string of the source: "text", escapes for what the
// line reader or the escape decoder would change. With raw_controls, control
// bytes that survive a line read go out as they are, which is shorter.
// Returns the characters stored (a terminator follows), or 0 when they would
// not fit in out before its terminator.
uint16_t dump_quote(std::span<char> out, const char* text, bool raw_controls);

// Which ID is written with the table's first string. Every ID whose entry is
// the block start leads to that string, whether it owned it or had none; the
// one chosen gets a line and comes first, the others get none and so lead to
// it again. entries are the values of IDs 0..H; kDumpNoOwner when no entry
// leads to the block start.
int32_t dump_first_owner(std::span<const uint16_t> entries);

// The whole subcommand; returns the exit status (0, or 1 when a table could
// not be read or a string could not be written).
int dump_main(const char* name);
