// langtool: checks, dumps and compares the compiler's tables and sources.
#include <array>
#include <cstdint>

#include "os.h"
#include "pool.h"
#include "tool.h"

// All the memory the tool may use: its one buffered file slot comes from here.
alignas(kPoolAlign) static std::array<uint8_t, 2048> g_langtool_memory;

int main(int argc, char** argv) {
  pool_init(g_langtool_memory);
  os_exit(langtool_main(argc, argv));
}
