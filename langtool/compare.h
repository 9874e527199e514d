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

#include "source_decoded.h"

// Returns the exit status: 0 when OTHER lacks no ID of REF, 1 when it lacks
// any, 3 when a source cannot be opened or read to its end.
int compare_main(const char* ref, const char* other);
