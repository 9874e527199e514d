// siglist [--lex | --proto] NAME...: lists the function heads of C source files.
#include <array>
#include <cstdint>

#include "command.h"
#include "os.h"
#include "pool.h"

// All the memory the lister may use: its one buffered file slot comes from here.
alignas(kPoolAlign) static std::array<uint8_t, SIGLIST_POOL_BYTES> g_siglist_memory;

int main(int argc, char** argv) {
  os_start();
  argv = os_arguments(argc, argv);
  pool_init(g_siglist_memory);
  os_exit(siglist_main(argc, argv));
}
