// How this works: a line's string is decoded (copy_string_token,
// decode_escapes) into a line buffer and then placed: over the ID's old
// string when that place is large enough and not shared with the other table
// (an N line's), else behind the strings stored so far. When the area is too
// full for one more line, the live strings are moved to its front in the
// order they stand (compaction); as an ID's place only grows, up to 255
// times, a source that keeps growing strings is compacted a bounded number
// of times, whatever its length.
#include "source_decoded.h"

#include <algorithm>
#include <cstring>

#include "source_reader.h"

namespace {

std::array<DecodedSource, kDecodedSlots> g_decoded_sources;

static_assert(kDecodedAreaBytes - kDecodedLiveBytes >= kLineBytes,
              "after a compaction one more line always fits");

// The live places, front to back; places shared by both tables move as one.
void compact(DecodedSource& s) {
  struct Place {
    uint32_t at;
    uint16_t table;
    uint16_t id;
  };
  std::array<Place, size_t{kTables} * kMaxStringIds> places{};
  size_t count = 0;
  for (uint16_t table = 0; table < kTables; ++table) {
    for (uint16_t id = 0; id < kMaxStringIds; ++id) {
      if (s.has[table][id]) places[count++] = {s.at[table][id], table, id};
    }
  }
  std::sort(places.begin(), places.begin() + static_cast<ptrdiff_t>(count),
            [](const Place& a, const Place& b) { return a.at < b.at; });
  size_t used = 0;
  uint32_t last_old = UINT32_MAX;
  uint32_t last_new = 0;
  for (size_t i = 0; i < count; ++i) {
    const Place& p = places[i];
    if (p.at != last_old) {  // a string not moved yet
      const size_t bytes = std::strlen(s.area.data() + p.at) + 1;
      std::memmove(s.area.data() + used, s.area.data() + p.at, bytes);
      last_old = p.at;
      last_new = static_cast<uint32_t>(used);
      used += bytes;
    }
    s.at[p.table][p.id] = last_new;
    s.room[p.table][p.id] = static_cast<uint16_t>(std::strlen(s.area.data() + last_new) + 1);
  }
  s.used = used;
}

bool shared(const DecodedSource& s, uint16_t table, uint16_t id) {
  const uint16_t other = table == 0 ? 1 : 0;
  return s.has[other][id] && s.at[other][id] == s.at[table][id];
}

// Stores text (bytes with its terminator) as the ID's string in the table.
void place(DecodedSource& s, uint16_t table, uint16_t id, const char* text, size_t bytes) {
  if (!s.has[table][id] || s.room[table][id] < bytes || shared(s, table, id)) {
    if (s.area.size() - s.used < bytes) compact(s);
    s.at[table][id] = static_cast<uint32_t>(s.used);
    s.room[table][id] = static_cast<uint16_t>(bytes);
    s.used += bytes;
  }
  std::memcpy(s.area.data() + s.at[table][id], text, bytes);
}

void mark(DecodedSource& s, uint16_t table, const LineId& head, uint32_t number) {
  s.has[table][head.id] = true;
  s.line[table][head.id] = number;
  s.letter[table][head.id] = head.letter;
}

}  // namespace

DecodedSource& decoded_slot(int slot) { return g_decoded_sources[static_cast<size_t>(slot)]; }

void decoded_clear(DecodedSource& source) {
  source.has = {};
  source.line = {};
  source.letter = {};
  source.out_of_range = 0;
  source.read_failed = false;
  source.used = 0;
}

const char* decoded_text(const DecodedSource& source, uint16_t table, uint16_t id) {
  return source.has[table][id] ? source.area.data() + source.at[table][id] : "";
}

LineId decoded_take_line(DecodedSource& into, const char* line, uint32_t number) {
  const LineId head = read_line_head(line);
  if (head.letter != kTableKinds[0].letter && head.letter != kTableKinds[1].letter &&
      head.letter != kBothTablesLetter)
    return head;  // no table's line
  if (!head.in_range) {
    ++into.out_of_range;
    return head;
  }
  std::array<char, kLineBytes> text;
  copy_string_token(text, head.string);
  decode_escapes(text, text.data());
  const size_t bytes = std::strlen(text.data()) + 1;
  const uint16_t first = decoded_table_of(head.letter);
  place(into, first, head.id, text.data(), bytes);
  mark(into, first, head, number);
  if (head.letter == kBothTablesLetter) {  // the C table shares the S table's place
    const uint16_t second = 1;
    into.at[second][head.id] = into.at[first][head.id];
    into.room[second][head.id] = into.room[first][head.id];
    mark(into, second, head, number);
  }
  return head;
}

bool decoded_read(const char* name, DecodedSource& into) {
  decoded_clear(into);
  SourceReader reader;
  if (!source_reader_open(reader, name)) return false;
  while (source_reader_next(reader)) {
    if (is_source_line(reader.line.data())) (void)decoded_take_line(into, reader.line.data(), reader.number);
  }
  into.read_failed = reader.failed;  // a list over part of a source would mislead
  source_reader_close(reader);
  return true;
}
