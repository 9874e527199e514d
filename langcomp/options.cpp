// The usage and version texts of the compiler. They go out through the
// console printers as everything else does, lines ending in CR LF.
#include "options.h"

#include <cstring>

#include "driver.h"
#include "format.h"
#include "table_file.h"
#include "version.h"

namespace {

// The usage text spells the statuses out as digits, so changing a constant stops the build here
// until the text is changed with it.
static_assert(kRunCompiled == 0 && kRunFatal == 1 && kRunGaveUp == 2, "the usage text states these statuses");

constexpr const char* kUsage =
    "Usage: langcomp NAME\r\n"
    "       langcomp --help | --version\r\n"
    "\r\n"
    "Compiles the Vorn language source NAME.LXT into its two string table files,\r\n"
    "NAME.SLN (the S table) and NAME.CLN (the C table), and writes what it reports\r\n"
    "to the log NAME.LOG as well. NAME is cut at the first dot of its file name and\r\n"
    "upper-cased; its files lie beside it. The Vorn system file vorn.sys must be in\r\n"
    "the current directory.\r\n"
    "\r\n"
    "  --help     prints this text\r\n"
    "  --version  prints the version, the compiler identity and the work area\r\n"
    "\r\n"
    "Exit status: 0 both tables compiled and sealed, 1 a fatal stop (memory, the\r\n"
    "name, vorn.sys, the source, or a table file that cannot be created or put in\r\n"
    "place), 2 a pass gave up (\"I give up!\"). A failed run leaves the previous\r\n"
    "NAME.SLN and NAME.CLN as they were; standard error says why it failed.\r\n";

// The size comes from the caller because the work area is set by the build and known to main, not
// to this file.
void print_version(uint32_t work_area_bytes) {
  con_print("langcomp (%s) %s\r\n", VORN_PACKAGE, VORN_VERSION);
  con_print("Compiler identity: \"%s\"\r\n", langcomp_identity());
  // Returning here also keeps the unsigned subtraction below from wrapping to a huge figure when
  // the area is smaller than kOffsetAreaBytes.
  if (work_area_bytes < kMinWorkArea) {  // a build that stops with "Not enough memory to run!"
    con_print("Work area: %,lu bytes (too small to run; at least %,lu)\r\n", work_area_bytes,
              uint32_t{kMinWorkArea});
    return;
  }
  // Strings get what remains behind the offset area, which compile_table clears at the start of
  // each pass.
  con_print("Work area: %,lu bytes (%,lu for strings)\r\n", work_area_bytes,
            work_area_bytes - kOffsetAreaBytes);
}

}  // namespace

// main calls this before pool_init, so nothing here may take memory from the pool. Any answer but
// kNotAnOption becomes the exit status at once.
int langcomp_options(int argc, const char* const* argv, uint32_t work_area_bytes) {
  // Without an argument argv[1] is null, which strcmp must not be given.
  if (argc < 2) return kNotAnOption;
  if (std::strcmp(argv[1], "--help") == 0) {
    con_text(kUsage);  // longer than con_print's buffer
    // Used for its value 0, success; nothing has been compiled.
    return kRunCompiled;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    print_version(work_area_bytes);
    return kRunCompiled;
  }
  // At -1 this differs from all three run statuses, so main can tell it from an exit status.
  return kNotAnOption;
}
