// langtool: checks, dumps and compares the compiler's tables and sources.
#include <array>
#include <cstdint>

#include "file_table.h"
#include "os.h"
#include "pool.h"
#include "tool.h"

// All the memory the pool hands out: the one buffered file slot, which reads
// language sources line by line. Table files go through raw slots.
alignas(kPoolAlign) static std::array<uint8_t, file_table_pool_bytes(1)> g_langtool_memory;

int main(int argc, char** argv) {
  os_start();
  argv = os_arguments(argc, argv);
  pool_init(g_langtool_memory);
  os_exit(langtool_main(argc, argv));
}
