// The reference language source as both PO commands walk it: every line in
// file order, and for each string line the tables in which it is the line
// that decides the ID's string (a later line for the same table and ID
// wins in the compiler, so an earlier one decides nothing).
#pragma once

#include <array>
#include <cstdint>

#include "source.h"

inline constexpr uint8_t kRefTableS = 1;  // bits of RefLine::decides
inline constexpr uint8_t kRefTableC = 2;

// Per table (0 S, 1 C) and ID: the string line that decides it.
struct RefDecisions {
  std::array<std::array<uint32_t, kMaxStringIds>, 2> ordinal{};  // string line's ordinal + 1; 0: none
  std::array<std::array<uint32_t, kMaxStringIds>, 2> line{};     // its file line
};

// One piece of the reference as read.
struct RefLine {
  std::array<char, kLineBytes> text{};
  uint32_t number = 0;     // file line
  bool continued = false;  // goes on with the file line of the piece before it
  SourceLineKind kind = SourceLineKind::kBlank;
  bool table_line = false;  // a string line of table S, C or N
  LineId head;              // valid when table_line
  uint8_t decides = 0;      // kRefTableS | kRefTableC: tables whose string for head.id this line decides
  uint32_t ordinal = 0;     // counts the table lines from 1
  int32_t end = 0;          // the file position behind its bytes (the reader drops some: CR, 0x8D, 0x1A)
  bool filled = false;      // it filled its buffer: the file line goes on in the next piece
};

struct RefReader {
  const char* name = "";
  NumberedLines lines;
  RefDecisions* decisions = nullptr;
  uint32_t ordinal = 0;
  uint16_t out_of_range = 0;  // lines with an ID of 1000 or more (reported by po_ref_open)
  bool failed = false;        // a read failed: the reference ends there, unread to its end
};

// Opens the reference and reads it once to find which line decides each ID;
// reports each ID of 1000 or more (the compiler stops there) as an error on
// standard error. false when it cannot be opened or such an ID was found
// or a read failed before its end (reported too; then the slot is closed);
// set_delimiters(kSourceDelimiters) first.
[[nodiscard]] bool po_ref_open(RefReader& reader, const char* name, RefDecisions& decisions);
// The next piece from the start of the file; false at its end, or when a
// read failed (reader.failed; the caller reports it).
bool po_ref_next(RefReader& reader, RefLine& line);
void po_ref_close(RefReader& reader);

// The line's first token as written (SM012, cm5): the entry's msgctxt.
void po_ref_token(const RefLine& line, std::span<char> dst);
// The decided table's name letter and table index for a bit of `decides`.
inline uint16_t po_ref_table(uint8_t bit) { return bit == kRefTableS ? 0 : 1; }
