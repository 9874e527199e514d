// langtool compare: what a translation lacks against the reference language.
//
// Both language sources are read as the compiler reads them, through its own
// line reader, line head and string decoding, so an ID counts here exactly
// when the compiler would give it a string. Per table (N lines count in both)
// it lists the IDs that REF has and OTHER lacks, the IDs that OTHER has and
// REF lacks, and the IDs whose decoded strings are the same (likely not yet
// translated).
#pragma once

#include <array>
#include <cstdint>

#include "source.h"

inline constexpr uint16_t kCompareTables = 2;  // 0: SM (letter S), 1: CM (letter C)

// One language source, decoded: per table, which IDs got a string and the
// last string each got (a later line for an ID replaces an earlier one), with
// the number and table letter of the line it came from.
struct CompareSource {
  std::array<std::array<bool, kMaxStringIds>, kCompareTables> has{};
  std::array<std::array<std::array<char, kLineBytes>, kMaxStringIds>, kCompareTables> text{};
  std::array<std::array<uint32_t, kMaxStringIds>, kCompareTables> line{};  // 0 for an ID without a string
  std::array<std::array<char, kMaxStringIds>, kCompareTables> letter{};    // S, C or N
  uint16_t out_of_range = 0;  // string lines with an ID of 1000 or more, not counted
  bool read_failed = false;   // a read failed before the end of the source
};

// Empties a source; the strings stay in place, as they count only where
// `has` is set (so the half megabyte of them is not written anew each time).
void compare_source_clear(CompareSource& source);

// Reads a language source into `into` (about half a megabyte: callers keep
// it in static storage); false when it cannot be opened. A read that fails
// before the end sets into.read_failed (`into` then holds the lines before
// it). Uses the one buffered slot of the file table.
[[nodiscard]] bool compare_read_source(const char* name, CompareSource& into);

// Takes one line that is neither blank nor a comment into `into` as the
// compiler takes it, numbered `number`; returns its head. A line of no table
// is left out; one with an ID of 1000 or more only counts in out_of_range.
LineId compare_take_line(CompareSource& into, const char* line, uint32_t number);

// Returns the exit status: 0 when OTHER lacks no ID of REF, 1 when it lacks
// any or a source cannot be opened or read to its end.
int compare_main(const char* ref, const char* other);
