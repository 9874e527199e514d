// How this works: read_source_piece says whether a read filled the line
// buffer; the piece after a filled one continues the same line of the file,
// so the line number moves on only behind a piece that was not filled.
#include "source_reader.h"

#include "file_table.h"

bool source_reader_open(SourceReader& reader, const char* name) {
  reader = SourceReader{};
  reader.slot = file_open(name, 0);
  return reader.slot != kNoSlot;
}

bool source_reader_next(SourceReader& reader) {
  const bool goes_on = reader.filled;
  const SourcePiece piece = read_source_piece(reader.slot, reader.line);
  if (!piece.got) return false;
  if (goes_on) {
    ++reader.piece;
  } else {
    ++reader.number;
    reader.piece = 0;
  }
  reader.filled = piece.filled;
  return true;
}

void source_reader_close(SourceReader& reader) {
  (void)file_close(reader.slot);  // read only: nothing can be lost
  reader.slot = -1;
}
