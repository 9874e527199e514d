// What a PO file holds as bytes, looked at before libgettextpo reads it:
// what the library would pass over or cut short without a word, and the
// charset its header names.
#pragma once

#include <cstdint>

enum class PoRawResult : uint8_t {
  kOk,
  kCannotOpen,  // not said: the caller says it as for any input
  kFaulty,      // said on standard error, FILE:LINE for each fault
};

struct PoRaw {
  bool utf8 = false;  // the header entry says charset=UTF-8
};

// Reads the file through. Faults: a UTF-8 byte-order mark at its start (the
// library takes it for a syntax error), a NUL byte in a string, as it stands
// or as an escape (\0, \x00: the string would end there), a byte sequence
// that is not UTF-8 in a file whose header says UTF-8, and a failed read.
PoRawResult po_raw_check(const char* name, PoRaw& raw);
