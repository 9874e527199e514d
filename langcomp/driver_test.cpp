// A whole compile run in this process, to see what it takes from the heap.
#include "driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "file_table.h"
#include "pool.h"
#include "reset.h"
#include "support.h"

namespace {

constexpr uint32_t kWorkArea = 65533;
// Sized as in main.cpp: once the file table has taken its two slots, exactly kWorkArea bytes are
// left free.
alignas(kPoolAlign) std::array<uint8_t, kWorkArea + file_table_pool_bytes(2)> g_memory;

// A language with both tables, N lines, escapes, gaps and a repeated ID.
std::string language() {
  std::string text = "; generated\r\n";
  // IDs 0, 3, 6 up to 999 make 334 lines, and the two IDs skipped between neighbours give
  // report_unused something to list.
  for (int id = 0; id < 1000; id += 3) {
    const char letter = "SCN"[id % 3];
    // The doubled backslashes put real escapes into the source. The octal run in \101 ends at the
    // next backslash and decodes to 65, an 'A'.
    text += std::string(1, letter) + "M" + std::to_string(id) + " \"line " + std::to_string(id) +
            ",\\t\\\"quoted\\\" \\101\\r\\n\"\r\n";
  }
  // The second SM3 moves that ID's entry to the later string, while both strings stay stored.
  // CM999 sets the highest C element looked for below.
  text += "SM3 again\r\nCM999 last\r\n";
  return text;
}

TEST(Driver, CompilingTakesNothingFromTheHeap) {
  lib_reset();
  support::TempDir dir;
  // The explicit length keeps the zero byte, at which a plain C string would end.
  support::write_file(dir.file("vorn.sys"), std::string("\x0C\x00", 2));
  support::write_file(dir.file("big.lxt"), language());
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  pool_init(g_memory);
  const char* argv[] = {"langcomp", "big", nullptr};
  void* (*volatile allocate)(std::size_t) = ::operator new;  // a call the optimiser cannot drop
  // Proves that the counter sees an allocation; otherwise the zero expected below would mean
  // nothing.
  ASSERT_EQ(support::count_allocations([&] { ::operator delete(allocate(8)); }), 1);
  int status = -1;
  testing::internal::CaptureStdout();
  const long allocations = support::count_allocations([&] { status = langcomp_main(2, argv); });
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(status, kRunCompiled) << console;
  EXPECT_EQ(allocations, 0);
  EXPECT_NE(console.find("Highest Element:           CM999"), std::string::npos) << console;
  for (const char* name : {"BIG.SLN", "BIG.CLN"}) {
    SCOPED_TRACE(name);
    const std::string bytes = support::read_file(dir.file(name));
    EXPECT_GT(bytes.size(), 2000u);
    // A CRC taken over data followed by its own checksum comes to 0.
    EXPECT_EQ(support::crc16_xmodem(bytes), 0);
  }
}

}  // namespace
