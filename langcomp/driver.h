// The compiler's driver: banner, memory, name rules, system-file check, log
// head, the two table passes and the totals. The only place a run ends.
#pragma once

#include <array>
#include <cstdint>

#include "format.h"

inline constexpr uint16_t kBaseNameBytes = 80;  // 79 characters and the terminator

// Exit statuses of a run.
inline constexpr int kRunCompiled = 0;  // both tables compiled and sealed
inline constexpr int kRunFatal = 1;     // a start-up stop, or an output file that cannot be created
inline constexpr int kRunGaveUp = 2;    // a pass stopped with "I give up!"

// The identity this compiler stamps into every table file (at most 79 characters).
const char* langcomp_identity();

// Runs the compiler on its command line; answers the exit status (a fatal stop
// does not return).
int langcomp_main(int argc, const char* const* argv);

enum class StopChannel { kConsole, kLog };

// Prints the message (through log_print for kLog), writes back what the log
// holds so that it keeps every line shown, and ends the run with status 1.
[[noreturn]] void run_stop_args(StopChannel channel, const char* format, std::span<const FormatArg> args);

template <class... A>
[[noreturn]] void run_stop(StopChannel channel, const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  run_stop_args(channel, format, list);
}
