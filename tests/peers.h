// What a test needs from outside the tree: the peer programs some tests run
// for real (gettext's programs, Universal Ctags, strace, lintian and dpkg's
// tools) and the real C files beside the repository. A test that lacks one
// skips, and the end of the ctest run names each missing one with the package
// that brings it; with VORN_REQUIRE_PEERS set (CI), it fails instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace support {

// The full path of the program `name` on PATH, or "" when it is not there.
std::string find_program(const std::string& name);

// Notes that a test cannot run for want of `what` (a program, or a folder),
// which `source` brings ("package gettext"), for the summary at the end of
// the ctest run; answers the line to report: "missing peer: WHAT (SOURCE)".
std::string note_missing_peer(const std::string& what, const std::string& source);

// True when the environment sets VORN_REQUIRE_PEERS to anything but "" or "0".
bool peers_required();

}  // namespace support

// In a test body or a void helper: when `found` is false, ends the test as a
// skip, or as a failure under VORN_REQUIRE_PEERS, naming what is missing.
#define VORN_NEED_PEER(found, what, source)                                           \
  do {                                                                                \
    if (!(found)) {                                                                   \
      const std::string vorn_missing_peer = support::note_missing_peer(what, source); \
      if (support::peers_required()) FAIL() << vorn_missing_peer;                     \
      GTEST_SKIP() << vorn_missing_peer;                                              \
    }                                                                                 \
  } while (0)
