// The prototype writer (siglist --proto): the lexing lister's heads turned
// into declarations ready for a header, one line each, LF-ended.
//
// It is a sink of the lexing scanner: the bytes of each head come to it with
// what they are part of (comments and directive lines are dropped, blanks
// folded to single spaces, literals kept as written), and so do the
// conditional lines of the groups the scanner follows. At each head's end it
// finds the head's own declaration: the text behind the last ';', or for an
// old-style definition the declarator with its parameter declarations behind
// it. Heads holding no function definition (initialisers, struct, union and
// enum tags, extern "C") give nothing.
#pragma once

#include <array>
#include <cstdint>

#include "lex.h"

inline constexpr uint32_t kProtoTextBytes = 16384;    // of one head, comments out and blanks folded
inline constexpr uint16_t kProtoPieces = 64;          // ';'-ended pieces of a head whose lines are kept
inline constexpr uint16_t kProtoPendingBytes = 1024;  // branch lines of a group not yet written

struct ProtoGroup {
  std::array<char, kLexDirectiveBytes + 1> if_line{};  // the group's #if line
  std::array<char, kProtoPendingBytes + 1> pending{};  // its #elif/#else lines since it was last written
  uint16_t pending_length = 0;
  bool cut = false;             // a line did not fit: the group cannot be written as it stands
  bool written = false;         // its #if line is in the output
  bool later_branch = false;    // past its first branch
  uint32_t opened_in_head = 0;  // the head under way when it opened
  uint32_t open_length = 0;     // the head's text when it opened
  bool unfinished = false;      // its first branch left a declaration open: the later ones repeat it
};

struct ProtoPiece {
  uint32_t offset = 0;  // where the piece starts in the text
  uint32_t line = 0;    // the line of its first byte; 0 until it has one
};

struct ProtoState {
  const char* name = "";
  bool extern_only = false;  // --extern: no static functions
  bool with_line = false;    // --line: "NAME:LINE: " in front of each prototype
  std::array<char, kProtoTextBytes> text{};
  uint32_t length = 0;
  bool cut = false;         // the head outgrew the text: passed over up to its next ';'
  bool held_slash = false;  // a '/' that may open a comment
  int32_t paren_depth = 0;  // in the text, for the ';' that ends a piece
  uint32_t pieces = 1;      // pieces begun; piece i sits at piece[i % kProtoPieces]
  std::array<ProtoPiece, kProtoPieces> piece{};
  bool need_line = true;  // the piece now open has no byte yet: the next one gives its line
  uint32_t head = 0;      // heads ended so far
  bool skipping = false;  // in a later branch of a group that opened inside this head
  uint16_t group_depth = 0;
  uint32_t groups_beyond = 0;
  std::array<ProtoGroup, kLexGroups> groups{};
};
extern ProtoState g_proto;

// The sink to hand the scanner (LexState::sink).
extern const LexSink kProtoSink;

// Starts a file: the state back to its start, with the options.
void proto_begin(const char* name, bool extern_only, bool with_line);

// The input has ended: an #endif for each group still written open, and
// the output gathered goes out.
void proto_finish();
