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

inline constexpr uint16_t kDumpLineBytes = 512;  // room to build a line before its length is judged
inline constexpr int32_t kDumpNoOwner = -1;

// Which ID is written with the table's first string. Every ID whose entry is
// the block start leads to that string, whether it owned it or had none; the
// one chosen gets a line and comes first, the others get none and so lead to
// it again. entries are the values of IDs 0..H; kDumpNoOwner when no entry
// leads to the block start.
int32_t dump_first_owner(std::span<const uint16_t> entries);

// The lines of one table file's bytes (letter S or C), after a check of
// the layout. Returns 0, or 1 when the file has a fault or a string could
// not be written.
int dump_table(char letter, const char* file_name, std::span<const uint8_t> file);

// The whole subcommand; returns the exit status (0, or 1 when a table could
// not be read or a string could not be written).
int dump_main(const char* name);
