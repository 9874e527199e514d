// langtool show: strings of a language source as the callers' screen shows them.
//
//   langtool show [--plain] SOURCE ID...
//
// Each string is played onto the 80 x 25 screen and the rows it reached are
// printed in UTF-8, with its colours and attributes as SGR sequences when
// standard output is a terminal (not with --plain).
#pragma once

#include <cstdint>

#include "screen.h"

// The screen's rows as text lines ending in CR LF, glyphs in UTF-8, marks as
// visible characters; with colour, each run of cells opens with its SGR and
// each row closes with SGR 0. Written to standard output.
void show_screen(const Screen& screen, bool colour);

// Runs the command on the words behind "show"; returns the exit status:
// 0 every string shown, 1 an ID SOURCE lacks, 2 a command line not understood
// or a SOURCE that cannot be read.
int show_main(int count, char** words);
