// siglist's command line: which listing runs over which files, and what the
// user is told when it cannot.
#pragma once

inline constexpr int kListerBadUsage = 1;    // exit status after a usage message or a file not opened
inline constexpr int kListerDone = 0;        // exit status after a completed scan
inline constexpr int kListerReadFailed = 2;  // exit status after a read error cut the scan short

inline constexpr const char* kListerUsage = "File missing. Try SIGLIST <filename.ext> \r\n";
inline constexpr const char* kListerReadError = "Read error: the listing is incomplete\r\n";

// The lexing modes' usage, on standard error (their standard output holds
// the listing alone).
inline constexpr const char* kListerModesUsage =
    "usage: siglist --lex [--] FILE...\n"
    "       siglist --proto [--extern] [--line] [--] FILE...\n";

// siglist --help; its lines end in CR LF like all the lister's output.
inline constexpr const char* kListerHelp =
    "Usage: siglist FILE\r\n"
    "       siglist --lex [--] FILE...\r\n"
    "       siglist --proto [--extern] [--line] [--] FILE...\r\n"
    "       siglist --help | --version\r\n"
    "Lists the function heads of the C source FILE: the text at the top level in\r\n"
    "front of each opening brace, then warns about braces, parentheses and comments\r\n"
    "that do not balance.\r\n"
    "\r\n"
    "  --lex      read each FILE as a C compiler does: strings, character constants,\r\n"
    "             comments and preprocessor lines hold no marks, conditional code\r\n"
    "             counts once, and warnings go to standard error as FILE:LINE:\r\n"
    "  --proto    as --lex, but write one prototype for each function definition,\r\n"
    "             ready for a header (LF line ends)\r\n"
    "  --extern   with --proto: leave out the static functions\r\n"
    "  --line     with --proto: FILE:LINE: in front of each prototype\r\n"
    "  --         ends the options: every word behind it is a file name\r\n"
    "  --help     show this text and exit\r\n"
    "  --version  show the version and exit\r\n"
    "Without --lex or --proto only the first word is read; an option counts only\r\n"
    "as the first word, and further words are ignored.\r\n"
    "\r\n"
    "Exit status: 0 every file was scanned (unbalanced marks are only warnings),\r\n"
    "1 no file name, or a file cannot be opened, 2 a read of a file failed\r\n"
    "(the listing up to it stands); of many files, the worst.\r\n";

// The whole run. An argv[1] of exactly --help or --version prints that text
// and touches no file. --lex and --proto take options, then any number of
// files; any other argv[1] is the one file of the default listing (further
// words are ignored). Returns the exit status: kListerDone, or
// kListerBadUsage when there is no name or a file cannot be opened (the
// default mode prints kListerUsage), or kListerReadFailed when a read failed:
// what was listed up to it stands, then the closing break (and kListerReadError
// in the default mode). The caller has set up the memory pool.
int siglist_main(int argc, char** argv);
