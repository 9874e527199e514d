// A language source decoded as the compiler takes it: per table, which IDs
// got a string, the last string each got (a later line for an ID replaces an
// earlier one; N lines count in both tables), and the number and table
// letter of the line it came from. compare, check and po read their sources
// into one.
//
// The strings are stored packed, back to back behind a table of offsets, as
// in the compiler's work area; an N line's string is stored once for both
// tables. Two sources are kept at a time, in static storage of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "source.h"
#include "table_format.h"

// Every ID of both tables holding a line's worth; what a source can hold at once.
inline constexpr size_t kDecodedLiveBytes = size_t{kTables} * kMaxStringIds * kLineBytes;
// Half as much again, so that a source whose strings keep growing is
// compacted seldom (each compaction frees at least this half).
inline constexpr size_t kDecodedAreaBytes = kDecodedLiveBytes + kDecodedLiveBytes / 2;

struct DecodedSource {
  std::array<std::array<bool, kMaxStringIds>, kTables> has{};
  std::array<std::array<uint32_t, kMaxStringIds>, kTables> line{};  // 0 for an ID without a string
  std::array<std::array<char, kMaxStringIds>, kTables> letter{};    // S, C or N
  uint16_t out_of_range = 0;  // string lines with an ID of 1000 or more, not counted
  bool read_failed = false;   // a read failed before the end of the source
  // --- Private: the packed strings.
  std::array<std::array<uint32_t, kMaxStringIds>, kTables> at{};  // offset of the ID's string in area
  std::array<std::array<uint16_t, kMaxStringIds>, kTables>
      room{};       // bytes its place holds, terminator included
  size_t used = 0;  // bytes of area taken
  std::array<char, kDecodedAreaBytes> area{};
};

// The two sources a command may hold (a reference and a translation).
inline constexpr int kDecodedSlots = 2;
DecodedSource& decoded_slot(int slot);

// Empties a source (its strings stay in place: they count only where `has` is set).
void decoded_clear(DecodedSource& source);

// Reads a language source into `into`; false when it cannot be opened. A
// read that fails before the end sets into.read_failed (`into` then holds
// the lines before it). Uses the one buffered slot of the file table.
[[nodiscard]] bool decoded_read(const char* name, DecodedSource& into);

// Takes one line that is neither blank nor a comment into `into` as the
// compiler takes it, numbered `number`; returns its head. A line of no table
// is left out; one with an ID of 1000 or more only counts in out_of_range.
LineId decoded_take_line(DecodedSource& into, const char* line, uint32_t number);

// The ID's decoded string in the table; "" for an ID without one.
const char* decoded_text(const DecodedSource& source, uint16_t table, uint16_t id);
// True when the ID has a string in the table (an N line gives it both).
inline bool decoded_in_table(char letter, uint16_t table) {
  return letter == kBothTablesLetter || letter == kTableKinds[table].letter;
}
// The table of a line's letter for its string: S and N lines are read in the first.
inline uint16_t decoded_table_of(char letter) { return letter == kTableKinds[1].letter ? 1 : 0; }
