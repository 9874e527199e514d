// The table compilation pass: one read of the language source that collects
// the strings of one table (S for NAME.SLN, C for NAME.CLN; N lines go into
// both) and hands them to the string table file writer. The pass never ends
// the run: it tells the driver how it ended.
#pragma once

#include <cstdint>

#include "source.h"
#include "table_file.h"

// What one pass works on, set up by the driver.
struct PassJob {
  char letter = 'S';             // S or C: the table compiled; names the IDs in the reports
  const char* base_name = "";    // the outputs are BASE.SLN and BASE.CLN
  const char* identity = "";     // stamped into the header
  WorkArea area{};               // entries and string area, reused by every pass
  int16_t source_slot = -1;      // the language source, rewound by the pass
  const char* source_name = "";  // as the console names it: FILE of FILE:LINE on standard error
  TableFile* file = nullptr;     // the table file of this pass, held by the driver to the end
};

enum class PassEnd : uint8_t {
  kSealed,      // the table file is complete with its trailer
  kGaveUp,      // "I give up!" was logged, its cause said on standard error; the file is unsealed
  kNotCreated,  // the output file could not be created; nothing was reported yet
};

struct PassResult {
  PassEnd end = PassEnd::kSealed;
  uint16_t size = 0;      // bytes stored in the string area, terminators included
  uint16_t elements = 0;  // string lines taken, the one that overflowed the area included
};

// Compiles the table of job.letter from the source into BASE.SLN or BASE.CLN.
[[nodiscard]] PassResult compile_table(const PassJob& job);
