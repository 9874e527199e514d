// langcomp: compiles a language source NAME.LXT into NAME.SLN and NAME.CLN.
#include <array>
#include <cstdint>

#include "driver.h"
#include "file_table.h"
#include "options.h"
#include "os.h"
#include "pool.h"

#ifndef LANGCOMP_WORK_AREA_BYTES
#error "LANGCOMP_WORK_AREA_BYTES sets the work area; the build sets it"
#endif

namespace {
// Exactly the work area is left free once the file table has its two slots.
constexpr uint32_t kPoolBytes = uint32_t{LANGCOMP_WORK_AREA_BYTES} + file_table_pool_bytes(2);
alignas(kPoolAlign) std::array<uint8_t, kPoolBytes> g_memory;
}  // namespace

int main(int argc, char** argv) {
  os_start();
  argv = os_arguments(argc, argv);
  const int status = langcomp_options(argc, argv, LANGCOMP_WORK_AREA_BYTES);
  if (status != kNotAnOption) os_exit(status);
  pool_init(g_memory);
  os_exit(langcomp_main(argc, argv));
}
