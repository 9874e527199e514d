// langtool verify: each compiled string table file against the table layout
// and its CRC.
//
//   langtool verify FILE...
//
// One line per file on standard output: "FILE: OK: ..." with its figures, or
// "FILE: fault at offset N: ..." with its first fault. A file that cannot be
// opened or read is said on standard error.
#pragma once

// The whole subcommand over count names; returns the highest status met:
// 0 every file passed, 1 a file failed its check, 3 a file cannot be read.
int verify_main(int count, char** names);

// One file's verdict; returns its status as verify_main counts it.
int verify_file(const char* name);
