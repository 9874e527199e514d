// Exit statuses of every langtool command: one contract, which the usage
// text, each command's --help, langtool(1) and the README state in these
// words.
#pragma once

inline constexpr int kToolOk = 0;           // done, and nothing found that fails the command
inline constexpr int kToolFailed = 1;       // differs or has errors: a table failed verify, a source
                                            // lacks IDs, check found an error, a PO input is at fault
inline constexpr int kToolUsage = 2;        // the command line was not understood
inline constexpr int kToolCannotRead = 3;   // an input cannot be read: missing, unreadable, a
                                            // directory, or a read failed before its end
inline constexpr int kToolCannotWrite = 4;  // an output cannot be written (nothing is left half-written)
