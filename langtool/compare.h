// langtool compare: what a translation lacks against the reference language.
#pragma once

// Returns the exit status: 0 when OTHER lacks no ID of REF, 1 otherwise or
// when a source cannot be read.
int compare_main(const char* ref, const char* other);
