// The compiler's two options, taken before the banner and before any file is
// touched. Only a first argument of exactly "--help" or "--version" is an
// option; any other first word, "-x" or "--HELP" included, is a language name
// as it always was (a language named --help is reached as ./--help).
#pragma once

#include <cstdint>

inline constexpr int kNotAnOption = -1;  // argv[1] is a language name, or there is none

// Prints the usage text or the version lines when argv[1] asks for one and
// answers the exit status (0); kNotAnOption, printing nothing, otherwise.
// work_area_bytes is the program's own work area, which --version reports.
int langcomp_options(int argc, const char* const* argv, uint32_t work_area_bytes);
