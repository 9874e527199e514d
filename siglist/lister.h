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

inline constexpr int kListerBadUsage = 1;    // exit status after the usage message
inline constexpr int kListerDone = 0;        // exit status after a completed scan
inline constexpr int kListerReadFailed = 2;  // exit status after a read error cut the scan short

inline constexpr const char* kListerUsage = "File missing. Try SIGLIST <filename.ext> \r\n";
inline constexpr const char* kListerReadError = "Read error: the listing is incomplete\r\n";

// siglist --help; its lines end in CR LF like all the lister's output.
inline constexpr const char* kListerHelp =
    "Usage: siglist [--lex] FILE\r\n"
    "       siglist --help | --version\r\n"
    "Lists the function heads of the C source FILE: the text at the top level in\r\n"
    "front of each opening brace, then warns about braces, parentheses and comments\r\n"
    "that do not balance.\r\n"
    "\r\n"
    "  --lex      read FILE as a C compiler does: strings, character constants,\r\n"
    "             comments and preprocessor lines hold no marks, preprocessor lines\r\n"
    "             are listed whole, and each warning names a line\r\n"
    "  --help     show this text and exit\r\n"
    "  --version  show the version and exit\r\n"
    "An option counts only as the first word; further words are ignored.\r\n"
    "\r\n"
    "Exit status: 0 the file was scanned (unbalanced marks are only warnings),\r\n"
    "1 no file name, or the file cannot be opened, 2 a read of the file failed.\r\n";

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

// The whole run. An argv[1] of exactly --help or --version prints that text
// and touches no file. Otherwise it sets up the file table, lists argv[1]
// (argv[2] after --lex, with the lexing lister of lex.h; further words are
// ignored) and prints the warnings. Returns the exit status: kListerDone, or
// kListerBadUsage after the usage message when there is no name or the file
// cannot be opened, or kListerReadFailed when a read failed: what was listed
// up to it stands, then the closing break and kListerReadError instead of the
// warnings. The caller has set up the memory pool.
int siglist_main(int argc, char** argv);

// One byte (state.current) through the counting, arming and echo rules; it
// becomes state.previous.
void lister_step(ListerState& state);

// Reads state.slot to its end or to the first Ctrl-Z, one byte per read.
void lister_scan(ListerState& state);

// The closing break and the warnings for whatever did not balance.
void lister_finish(const ListerState& state);
