#include "compare.h"

#include "format.h"

int compare_main(const char* ref, const char* other) {
  con_print("langtool: compare of %s and %s is not built yet\r\n", ref, other);
  return 1;
}
