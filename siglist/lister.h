// The prototype lister: one pass over a C source file that echoes the text
// standing at the top level in front of each opening brace (the function
// heads), then warns about braces, parentheses and comments that do not
// balance.
//
// It knows six marks only: { } ( ) and the comment pairs /* and */. String
// literals, character constants and preprocessor lines are plain text to it.
#pragma once

#include <cstdint>

#include "file_table.h"
#include "listing.h"

// The whole state of one listing. Depths may go below zero; nothing clamps
// them. They are 32-bit, so no file of fewer than 2 GiB marks can bring one
// back to 0 by wrapping (a 16-bit depth took 65,536 unclosed braces for none).
struct ListerState {
  int16_t slot = kNoSlot;     // the input file
  uint8_t current = 0;        // byte just read
  uint8_t previous = 0;       // byte before it; 0 before the first byte
  int32_t brace_depth = 0;    // { minus } outside comments
  int32_t paren_depth = 0;    // ( minus ) outside comments
  int32_t comment_depth = 0;  // /* minus */, counted everywhere
  bool armed = false;         // a brace or comment has been open; never cleared
  bool echoing = false;       // input bytes are being copied to the console
};

// One byte (state.current) through the counting, arming and echo rules; it
// becomes state.previous.
void lister_step(ListerState& state);

// Reads state.slot to its end or to the first Ctrl-Z, window by window
// (file_window: the platform reads of one byte at a time).
void lister_scan(ListerState& state);

// The closing break and the warnings for whatever did not balance.
void lister_finish(const ListerState& state);
