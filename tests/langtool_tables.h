// Table files for the langtool tests, from the shared table builder. They
// carry a notice and an identity of their own: the tool takes any text
// before the 0x1A and any identity, so nothing here leans on the compiler's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model.h"
#include "reset.h"

inline const std::string kToolNotice = "A table made by the langtool tests.\r\n\x1A";
inline const std::string kToolIdentity = "langtool tests";

// A sealed table whose IDs lead to their last line; an ID without a line
// leads to the block start.
inline std::string tool_table(const std::vector<support::TableString>& lines,
                              const std::string& identity = kToolIdentity) {
  return support::table_file(lines, identity, true, kToolNotice);
}
inline std::string tool_unsealed_table(const std::vector<support::TableString>& lines) {
  return support::table_file(lines, kToolIdentity, false, kToolNotice);
}
inline std::string tool_header() { return support::table_header(kToolIdentity, kToolNotice); }

inline std::span<const uint8_t> bytes_of(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The in-process tests of the tool's modules start from a fresh library.
class LangtoolUnit : public testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
};
