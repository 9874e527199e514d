// The echo of both scanning modes: the heads' bytes are gathered here and go
// to standard output a buffer at a time, so a run costs a copy rather than a
// write call, and a byte a store. A head comes in many short runs between its
// marks; one write each cost more than the scan itself. Whoever prints on
// standard output while a scan runs flushes first, and every scan flushes
// before it returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format.h"

struct ListerEcho {
  std::array<uint8_t, 4096> bytes{};
  uint16_t count = 0;
};
inline constinit ListerEcho g_lister_echo{};

inline void echo_flush() {
  if (g_lister_echo.count != 0) con_write(g_lister_echo.bytes.data(), g_lister_echo.count);
  g_lister_echo.count = 0;
}

inline void echo_run(const uint8_t* run, size_t n) {
  while (n > 0) {
    if (g_lister_echo.count == g_lister_echo.bytes.size()) echo_flush();
    const size_t room = g_lister_echo.bytes.size() - g_lister_echo.count;
    const size_t take = n < room ? n : room;
    std::memcpy(g_lister_echo.bytes.data() + g_lister_echo.count, run, take);
    g_lister_echo.count = static_cast<uint16_t>(g_lister_echo.count + take);
    run += take;
    n -= take;
  }
}

inline void echo_byte(uint8_t c) {
  if (g_lister_echo.count == g_lister_echo.bytes.size()) echo_flush();
  g_lister_echo.bytes[g_lister_echo.count++] = c;
}
