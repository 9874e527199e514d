// What the compiler says on standard error beside its console and log text:
// one line per cause, "langcomp: ...", so that scripts and people learn why a
// run stopped without the console or the log changing by a byte.
#pragma once

#include <array>
#include <span>

#include "format.h"

void explain_args(const char* format, std::span<const FormatArg> args);

template <class... A>
void explain(const char* format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  explain_args(format, list);
}
