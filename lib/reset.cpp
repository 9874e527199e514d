/*
 * Runs six module resets; the pool then has no storage until pool_init.
 */
#include "reset.h"

#include "crc.h"
#include "file_table.h"
#include "format.h"
#include "os.h"
#include "pool.h"
#include "token.h"

void lib_reset() {
  file_table_reset();
  pool_reset();
  os_seam_reset();
  token_reset();
  format_reset();
  crc_reset();
}
