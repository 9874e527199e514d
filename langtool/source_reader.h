// A language source read line by line as the compiler reads it, with the
// number of each line in the file, for the commands that report by line.
//
// Every read of the compiler's line reader is handed on, blank and comment
// lines included. A line longer than 255 characters comes in pieces, as the
// compiler takes them: each piece is a line of its own to the compiler, and
// all of them keep the number of the line they came from.
#pragma once

#include <array>
#include <cstdint>

#include "source.h"

struct SourceReader {
  int16_t slot = -1;
  uint32_t number = 0;                  // line of the file the piece comes from, counted from 1
  uint16_t piece = 0;                   // 0 for a line's first piece, 1 for the rest behind its cut, ...
  bool filled = false;                  // the piece filled the buffer: the line goes on in the next one
  bool failed = false;                  // a read failed: the source ends there, unread to its end
  std::array<char, kLineBytes> line{};  // the piece, as next_source_line would give it
};

// False when the file cannot be opened (missing, unreadable or a directory).
// Uses the one buffered slot of the file table.
[[nodiscard]] bool source_reader_open(SourceReader& reader, const char* name);
// The next piece into reader.line; false at the end of the source, or when
// a read failed (then reader.failed is set and the piece is not handed on).
[[nodiscard]] bool source_reader_next(SourceReader& reader);
void source_reader_close(SourceReader& reader);
