// How this works: each file is read whole into one image (table_image),
// checked front to back (table_check), and its verdict printed; the image is
// static storage, as a table takes up to 64 KB.
#include "verify.h"

#include <algorithm>

#include "diag.h"
#include "format.h"
#include "status.h"
#include "table_image.h"

namespace {

TableImage s_image;

}  // namespace

int verify_file(const char* name) {
  const TableLoad load = table_image_load(s_image, name);
  if (load == TableLoad::kCannotOpen) {
    diag_cannot_open(name);
    return kToolCannotRead;
  }
  if (load == TableLoad::kReadFailed) {
    diag_cannot_read(name);
    return kToolCannotRead;
  }
  const TableCheck check = table_check(table_image_bytes(s_image));
  con_text(name);  // whole, however long: con_print would cut the line and lose its verdict
  if (!check.ok) {
    con_print(": fault at offset %lu: %s\r\n", check.offset, check.message.data());
    return kToolFailed;
  }
  con_print(": OK: highest ID %u, %u string%s, %u bytes of strings\r\n", check.highest, check.strings,
            check.strings == 1 ? "" : "s", check.block_bytes);
  return kToolOk;
}

int verify_main(int count, char** names) {
  int status = kToolOk;
  for (int i = 0; i < count; ++i) status = std::max(status, verify_file(names[i]));
  return status;
}
