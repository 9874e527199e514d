// langtool po and langtool update in a build made without libgettextpo
// (configure found none, or VORN_PO=OFF): both read or write through the PO
// bridge. The commands are still known, so each says what this build lacks
// and how to get it, instead of calling itself an unknown command.
#include "format.h"
#include "po.h"
#include "status.h"
#include "update.h"

namespace {

int without_bridge(const char* command) {
  err_text("langtool: ");
  err_text(command);
  err_text(
      ": this langtool was built without the PO bridge (libgettextpo was not found);\n"
      "install libgettextpo-dev (scripts/setup.sh does) and configure again\n");
  return kToolFailed;
}

}  // namespace

int po_main(int count, char** args) {
  (void)count;
  (void)args;
  return without_bridge("po");
}

int update_main(int count, char** words) {
  (void)count;
  (void)words;
  return without_bridge("update");
}
