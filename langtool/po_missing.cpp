// langtool po in a build made without libgettextpo (configure found none, or
// VORN_PO=OFF): the command is still known, so it says what this build lacks
// and how to get it, instead of calling po an unknown command.
#include "format.h"
#include "po.h"
#include "status.h"

int po_main(int count, char** args) {
  (void)count;
  (void)args;
  err_text(
      "langtool: po: this langtool was built without the PO bridge (libgettextpo was not found);\n"
      "install libgettextpo-dev (scripts/setup.sh does) and configure again\n");
  return kToolFailed;
}
