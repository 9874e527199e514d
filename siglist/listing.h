// What both scanning modes of the lister share: where the input ends and how
// a listed head and the listing end.
#pragma once

#include <cstdint>

inline constexpr uint8_t kListerEndOfText = 0x1A;        // Ctrl-Z: the scan stops here
inline constexpr const char* kListerBreak = "\r\n\r\n";  // ends each head and the listing
