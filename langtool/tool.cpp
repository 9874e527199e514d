// How this works: argv[1] names the subcommand and the rest are its operands;
// each subcommand prints through con_print and answers its exit status.
// Table files go through raw slots in large reads; the one buffered slot
// serves the line reads of language sources.
#include "tool.h"

#include <cstdint>

#include "compare.h"
#include "dump.h"
#include "file_table.h"
#include "format.h"
#include "table_image.h"
#include "text.h"

namespace {

constexpr const char* kUsage =
    "Usage: langtool verify FILE...\r\n"
    "       langtool dump NAME\r\n"
    "       langtool compare REF OTHER\r\n"
    "       langtool --help\r\n"
    "\r\n"
    "  verify   checks compiled string table files (NAME.SLN, NAME.CLN): one line\r\n"
    "           per file, OK with its highest ID, string count and size, or the\r\n"
    "           first fault with its byte offset\r\n"
    "  dump     writes a language source made from NAME.SLN and NAME.CLN to\r\n"
    "           standard output; compiled again, it gives every ID its string\r\n"
    "  compare  lists per table the IDs that the language source OTHER lacks\r\n"
    "           against REF, the IDs it adds, and those with the same string\r\n"
    "\r\n"
    "Exit status: 0 all went well, 1 a check failed or something is lacking,\r\n"
    "2 the command line was not understood.\r\n";

bool same(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

int usage(int status) {
  // con_print's buffer is smaller than the text, so it goes out unformatted.
  for (const char* at = kUsage; *at != '\0'; ++at) con_putc(static_cast<uint8_t>(*at));
  return status;
}

int verify_main(int count, char** names) {
  int status = kToolOk;
  for (int i = 0; i < count; ++i) {
    if (!verify_file(names[i])) status = kToolFailed;
  }
  return status;
}

}  // namespace

bool verify_file(const char* name) {
  TableImage image;
  con_text(name);  // whole, however long: con_print would cut the line and lose its verdict
  if (!table_image_load(image, name)) {
    con_print(": cannot be opened as a file (missing, unreadable or a directory)\r\n");
    return false;
  }
  const TableCheck check = table_check(table_image_bytes(image));
  if (!check.ok) {
    con_print(": fault at offset %lu: %s\r\n", check.offset, check.message.data());
    return false;
  }
  con_print(": OK: highest ID %u, %u string%s, %u bytes of strings\r\n", check.highest, check.strings,
            check.strings == 1 ? "" : "s", check.block_bytes);
  return true;
}

int langtool_main(int argc, char** argv) {
  if (argc < 2) return usage(kToolUsage);
  const char* command = argv[1];
  if (same(command, "--help") || same(command, "-h")) return usage(kToolOk);
  if (file_table_init(1) == 0) {
    con_print("langtool: not enough memory to run\r\n");
    return kToolFailed;
  }
  if (same(command, "verify") && argc >= 3) return verify_main(argc - 2, argv + 2);
  if (same(command, "dump") && argc == 3) return dump_main(argv[2]);
  if (same(command, "compare") && argc == 4) return compare_main(argv[2], argv[3]);
  return usage(kToolUsage);
}
