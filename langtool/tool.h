// langtool: checks, dumps and compares the compiler's tables and sources.
//
//   langtool verify FILE...      one line per table file: OK with its figures, or its first fault
//   langtool dump NAME           NAME.SLN and NAME.CLN back to a language source on standard output
//   langtool compare REF OTHER   per table, the IDs one language source has and the other lacks
//   langtool check SOURCE [REF]  a language source's slips as FILE:LINE: findings on standard error
//   langtool po export|import    the bridge to PO files
//   langtool COMMAND --help      that command's help
//   langtool --help              the usage text (also -h)
//   langtool --version           the package version
#pragma once

#include "status.h"

// The whole run: sets up the file table and runs the subcommand named by
// argv[1]. Returns the exit status. The caller has set up the memory pool.
int langtool_main(int argc, char** argv);
