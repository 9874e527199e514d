// A PO file written by libgettextpo into a langtool output, every byte
// through our own checked writes.
#pragma once

#include <gettext-po.h>

#include "output.h"

// Writes the file into `out` (opened, not yet committed). False, said on
// standard error, when the library reported an error, or its bytes could not
// all be taken from it; a short write into the output itself is kept in
// `out` for output_commit to say.
[[nodiscard]] bool po_write(po_file_t file, Output& out);
