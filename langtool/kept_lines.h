// A translation's own lines, as update and po export carry them over: per
// table and ID the string line that decides it, as written, and the
// translator's comment and mark lines (marks.h) standing directly above it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "encoding.h"
#include "po_reference.h"
#include "source.h"

inline constexpr uint32_t kKeptNotesBytes = 65536;   // all mark lines of a translation; beyond, the rest go
inline constexpr uint16_t kKeptPendingBytes = 4096;  // those above one line, the nearest kept

struct KeptLine {
  bool has = false;
  uint32_t number = 0;
  std::array<char, kLineBytes> text{};
  uint32_t notes_at = 0;  // in KeptLines::notes: "line\r\n" each
  uint32_t notes_length = 0;
};

// About 600 KB: callers keep it in static storage.
struct KeptLines {
  std::array<std::array<KeptLine, kMaxStringIds>, 2> kept{};
  std::array<char, kKeptNotesBytes> notes{};
  uint32_t notes_used = 0;
  std::array<char, kKeptPendingBytes> pending{};
  RefDecisions decisions;
  RefLine line;
  bool bom = false;  // the file begins with a UTF-8 byte-order mark
  Utf8Scan utf8;     // of every line's bytes
};

// kOutOfRange and kReadFailed are said (an ID of 1000 or more; a read that failed before the end).
enum class KeptRead : uint8_t { kOk, kCannotOpen, kOutOfRange, kReadFailed };
[[nodiscard]] KeptRead kept_read(KeptLines& into, const char* name);

// Appends line and end (which ends in LF) to the lines in `lines`; when they
// would overflow, the oldest lines go, so the ones nearest come last. A line
// that cannot fit alone is left out.
void kept_append_line(std::span<char> lines, const char* line, const char* end);

// Calls take(line, context) for each mark line kept above an ID's line, in order.
using KeptTake = void (*)(const char* line, void* context);
void kept_notes(const KeptLines& lines, const KeptLine& line, KeptTake take, void* context);
