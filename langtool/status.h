// Exit statuses of every langtool command.
#pragma once

inline constexpr int kToolOk = 0;
inline constexpr int kToolFailed = 1;  // a file failed a check, lacked something or could not be read
inline constexpr int kToolUsage = 2;   // the command line was not understood
