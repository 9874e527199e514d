// Fuzz target of `langtool check`: any bytes as a language source, alone or
// against any bytes as its reference, through the command's own entry in a
// scratch directory.
//
// Input layout: a mode byte (bit 0: --strict; bit 1: a reference follows;
// bit 2: --allow-same), with a reference a 16-bit length of the source, then
// the source and, behind it, the reference.
//
// Both files can be read, so the run must end with 0 or 1, and its report
// must add up: one line on standard error for each finding, each in the form
// "FILE:LINE: error: " or "FILE:LINE: warning: " naming one of the two files,
// no byte that would drive a terminal (ESC, CR, other controls but TAB and
// the line end), and a last line on standard output whose counts are those
// lines' and whose status follows from them. And check speaks for the
// compiler: a source that check alone finds free of errors must compile
// (langcomp_main in the same directory, with an accepted vorn.sys and the
// work area check measures against) to status 0, never give up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "driver.h"
#include "file_table.h"
#include "fuzz_support.h"
#include "pool.h"

namespace {

alignas(kPoolAlign) std::array<uint8_t, file_table_pool_bytes(1)> g_memory;
alignas(
    kPoolAlign) std::array<uint8_t, LANGCOMP_WORK_AREA_BYTES + file_table_pool_bytes(2)> g_compiler_memory;

// The compiler on FUZZ.LXT in the scratch directory; its console is dropped.
int compile_status() {
  const FuzzInScratchDir here;
  fuzz_write_file("vorn.sys", std::string("\x0C\x15", 2));  // version 12, revision 21: accepted
  fuzz_reset_library();
  pool_init(g_compiler_memory);
  const std::array<const char*, 3> argv{"langcomp", "FUZZ", nullptr};
  fuzz_capture_begin();
  const int status = langcomp_main(2, argv.data());
  (void)fuzz_capture_end();
  fuzz_reset_library();
  for (const char* made : {"FUZZ.SLN", "FUZZ.CLN", "FUZZ.LOG"}) fuzz_remove_file(made);
  return status;
}

struct Tally {
  unsigned long errors = 0;
  unsigned long warnings = 0;
};

// Walks the findings; each must name one of the files and a line.
Tally tally_findings(const std::string& err) {
  Tally t;
  size_t at = 0;
  for (size_t end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = err.substr(at, end - at);
    for (const char c : line) {
      const auto b = static_cast<uint8_t>(c);
      fuzz_require(b >= 0x20 || b == '\t', "a finding shows a control byte raw");
      fuzz_require(b != 0x7F, "a finding shows DEL raw");
    }
    size_t name = 0;
    if (line.rfind("FUZZ.LXT:", 0) == 0) name = 9;
    if (line.rfind("REF.LXT:", 0) == 0) name = 8;
    fuzz_require(name > 0, "a finding names neither file");
    size_t digits = name;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    fuzz_require(digits > name, "a finding names no line");
    const std::string rest = line.substr(digits);
    if (rest.rfind(": error: ", 0) == 0) {
      ++t.errors;
    } else {
      fuzz_require(rest.rfind(": warning: ", 0) == 0, "a finding is neither an error nor a warning");
      ++t.warnings;
    }
  }
  fuzz_require(at == err.size(), "standard error does not end with a whole line");
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in{data, size};
  const uint8_t mode = in.u8();
  const bool strict = (mode & 1) != 0;
  const bool with_reference = (mode & 2) != 0;
  const bool allow_same = (mode & 4) != 0;
  const std::string source = with_reference ? in.bytes(in.u16()) : in.rest();
  const std::string reference = in.rest();

  fuzz_write_file(fuzz_temp_file("FUZZ.LXT"), source);
  fuzz_write_file(fuzz_temp_file("REF.LXT"), reference);
  // The files by their short names, so that findings can be matched.
  int status = -1;
  std::string out;
  std::string err;
  {
    const FuzzInScratchDir here;
    std::vector<const char*> words;  // the words behind "check"
    if (strict) words.push_back("--strict");
    if (allow_same) words.push_back("--allow-same");
    words.push_back("FUZZ.LXT");
    if (with_reference) words.push_back("REF.LXT");
    words.push_back(nullptr);

    fuzz_reset_library();
    pool_init(g_memory);
    fuzz_require(file_table_init(1) > 0, "the file table does not fit its pool");  // as langtool_main does
    fuzz_capture_begin();
    fuzz_capture_err_begin();
    status = check_main(static_cast<int>(words.size() - 1), const_cast<char**>(words.data()));
    err = fuzz_capture_err_end();
    out = fuzz_capture_end();
    fuzz_reset_library();
  }

  fuzz_require(status == 0 || status == 1, "check of two readable files ends with neither 0 nor 1");
  const Tally t = tally_findings(err);
  // The summary: the last line of standard output.
  fuzz_require(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0, "no summary line");
  const size_t start = out.rfind("\r\n", out.size() - 3);
  const std::string summary = out.substr(start == std::string::npos ? 0 : start + 2);
  unsigned long errors = 0;
  unsigned long warnings = 0;
  fuzz_require(
      std::sscanf(summary.c_str(), "FUZZ.LXT: %lu error%*[s], %lu warning", &errors, &warnings) == 2 ||
          std::sscanf(summary.c_str(), "FUZZ.LXT: %lu error, %lu warning", &errors, &warnings) == 2,
      "the summary line is not FUZZ.LXT: N errors, M warnings");
  fuzz_require(errors == t.errors && warnings == t.warnings, "the summary's counts differ from the findings");
  const bool fails = errors > 0 || (strict && warnings > 0);
  fuzz_require(status == (fails ? 1 : 0), "the status does not follow from the findings");
  if (!with_reference && errors == 0) {
    fuzz_require(compile_status() == kRunCompiled,
                 "check finds no error, but the compiler does not compile it");
  }
  return 0;
}
