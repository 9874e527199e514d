// The code page conversions of the Windows build, over the tables taken
// from glibc's iconv (charset_table.h): the same names, answers and faults
// as charset.cpp gives on Linux. No descriptor is held, so closing only
// forgets the page.
#include <cstring>

#include "charset.h"
#include "charset_table.h"

namespace {

const CharsetPage& page_of(void* handle) { return *static_cast<const CharsetPage*>(handle); }

}  // namespace

CharsetOpen charset_open(Charset& charset, const char* name) {
  charset_close(charset);
  if (std::strchr(name, '/') != nullptr) return CharsetOpen::kSuffix;  // iconv reads behind a '/' as a suffix
  bool not_ascii = false;
  const CharsetPage* page = charset_table_find(name, &not_ascii);
  if (page == nullptr) return not_ascii ? CharsetOpen::kNotAscii : CharsetOpen::kUnknown;
  charset.to_utf8 = charset.from_utf8 =
      const_cast<CharsetPage*>(page);  // read only, as an iconv descriptor's table
  return CharsetOpen::kOk;
}

void charset_close(Charset& charset) { charset = Charset{}; }

Conversion charset_to_utf8(const Charset& charset, const char* text, std::span<char> dst) {
  return charset_table_to_utf8(page_of(charset.to_utf8), text, dst);
}

Conversion charset_from_utf8(const Charset& charset, const char* text, std::span<char> dst) {
  return charset_table_from_utf8(page_of(charset.from_utf8), text, dst);
}
