// Fuzz target of the string encoder beside the decoder in langcomp/source,
// which `langtool dump` and `po import` write source lines with: any decoded string (bytes 1 to 255, as a
// table holds them) must encode, in every form that fits, to a line that the compiler's own reading gives
// back byte for byte.
//
// Input layout: the string's bytes (a zero byte ends it, as in a table). The
// line is "SM7 " and the encoded string; it goes through a real file and the
// compiler's line reader, then its line head, string token and escape
// decoding, as a compile reads it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "file_table.h"
#include "fuzz_support.h"
#include "pool.h"
#include "source.h"
#include "token.h"

namespace {

alignas(kPoolAlign) std::array<uint8_t, file_table_pool_bytes(1)> g_memory;

// What a compile reads from the one line of `file`: "" and false when the
// line reader finds no source line or a second one.
bool compiler_reads(const std::string& file, std::string& text) {
  fuzz_reset_library();
  pool_init(g_memory);
  fuzz_require(file_table_init(1) > 0, "the file table does not fit its pool");
  set_delimiters(kSourceDelimiters);
  const int16_t slot = file_open(file.c_str(), 0);
  fuzz_require(slot >= 0, "cannot open the encoded line");
  std::array<char, kLineBytes> line{};
  std::array<char, kLineBytes> decoded{};
  const bool one = next_source_line(slot, line) == 1;
  const LineId head = read_line_head(line.data());
  copy_string_token(decoded, head.string);
  decode_escapes(decoded, decoded.data());
  text = decoded.data();
  const bool more = next_source_line(slot, line) == 1;
  (void)file_close(slot);
  fuzz_reset_library();
  return one && !more && head.letter == 'S' && head.in_range && head.id == 7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const std::string file = fuzz_temp_file("ENCODED.LXT");
  for (size_t f = 0; f < kStringForms.size(); ++f) {
    std::array<char, 512> out{};  // as langtool dump builds a line before judging its length
    const int32_t used = encode_string(out, text.c_str(), kStringForms[f]);
    // At most four characters a byte and two quotes: the first form always
    // fits the line buffer for a string of up to 127 bytes.
    if (f == 0 && text.size() <= 127) fuzz_require(used != kEncodeNoFit, "a short string does not fit");
    if (used == kEncodeNoFit) continue;
    fuzz_require(static_cast<size_t>(used) == std::string(out.data()).size(), "the count is not the length");
    const std::string line = "SM7 " + std::string(out.data());
    if (line.size() > kLineBytes - 1) continue;  // a line too long is never written; dump tries the next form
    fuzz_write_file(file, line + "\r\n");
    std::string back;
    fuzz_require(compiler_reads(file, back), "the encoded line is not one source line of SM7");
    if (back != text) {
      std::fprintf(stderr, "form %zu: %s\n  gives %s\n  from %s\n", f, fuzz_escape(line).c_str(),
                   fuzz_escape(back).c_str(), fuzz_escape(text).c_str());
      fuzz_require(false, "the compiler reads the encoded line back differently");
    }
  }
  return 0;
}
