// How this works: the source syntax's numbered line reader counts the file
// lines and tells the pieces of a cut line; this adds the piece count and
// notes a failed read, which ends the source early.
#include "source_reader.h"

#include "file_table.h"

bool source_reader_open(SourceReader& reader, const char* name) {
  reader = SourceReader{};
  reader.slot = file_open(name, 0);
  return reader.slot != kNoSlot;
}

bool source_reader_next(SourceReader& reader) {
  NumberedLines lines{
      .slot = reader.slot, .number = reader.number, .continued = false, .filled = reader.filled};
  const bool got = read_numbered_line(lines, reader.line) != 0;
  reader.failed = file_failed(reader.slot);
  if (!got || reader.failed) return false;
  reader.piece = lines.continued ? static_cast<uint16_t>(reader.piece + 1) : uint16_t{0};
  reader.number = lines.number;
  reader.filled = lines.filled;
  return true;
}

void source_reader_close(SourceReader& reader) {
  (void)file_close(reader.slot);  // read only: nothing can be lost
  reader.slot = -1;
}
