// Fuzz target: format_text with arbitrary format strings and arguments.
//
// Input: u16 output buffer size (taken modulo 401, so 0 to 400), a mode
// byte, an argument count byte (modulo 9), the arguments, then the format
// string (the rest; it ends at its first zero byte, as a text does). Each
// argument starts with a kind byte: 0 a 32-bit number, 1 a small signed
// number (one byte), 2 a text (length byte and bytes), 3 a long text (one
// byte repeated up to 1499 times, to pass the 300-byte work buffer).
//
// Checks: nothing is written behind the output span (a guard region behind
// it, and an exact-size heap copy for the sanitizers) nor behind the
// terminator inside it; the result is the stored length, equal to strlen of
// the output; and the output is the model's expansion cut to the buffer.
// The model below is written from the directive rules, independently of the
// formatter's code. With mode bit 1 the same arguments also go through
// con_print (standard output captured) and log_print (into a real log file),
// which must show the model cut to their 300- and 400-byte buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "file_table.h"
#include "format.h"
#include "fuzz_support.h"
#include "pool.h"

namespace {

constexpr size_t kGuardBytes = 64;
constexpr char kGuard = static_cast<char>(0xA5);
constexpr char kUntouched = static_cast<char>(0x5A);
constexpr size_t kWorkLimit = 299;  // characters one directive's text can hold

struct Decoded {
  size_t out_size = 0;
  bool printers = false;
  std::vector<std::string> texts;  // storage behind the text arguments
  std::vector<FormatArg> args;
  std::string format;
};

Decoded decode(const uint8_t* data, size_t size) {
  ByteReader in{data, size};
  Decoded d;
  d.out_size = in.u16() % 401;
  d.printers = (in.u8() & 1) != 0;
  const size_t count = in.u8() % 9;
  d.texts.reserve(count);  // the arguments point into these strings
  for (size_t i = 0; i < count; ++i) {
    const uint8_t kind = in.u8() % 4;
    if (kind == 0) {
      d.args.emplace_back(static_cast<int32_t>(in.u32()));
    } else if (kind == 1) {
      d.args.emplace_back(static_cast<int8_t>(in.u8()));
    } else if (kind == 2) {
      d.texts.push_back(in.bytes(in.u8()));
      d.args.emplace_back(d.texts.back().c_str());
    } else {
      const char c = static_cast<char>(in.u8());
      d.texts.emplace_back(in.u16() % 1500, c);
      d.args.emplace_back(d.texts.back().c_str());
    }
  }
  d.format = in.rest();
  d.format.resize(std::strlen(d.format.c_str()));  // a text ends at its first zero
  return d;
}

// The model: one directive after another, each expanded in full; a caller's
// buffer later keeps only what fits, so the model stops once it holds more
// than the largest buffer.
struct ModelArgs {
  const std::vector<FormatArg>& list;
  size_t next = 0;

  int32_t number() {  // a missing argument, or a text, reads as 0
    if (next >= list.size()) return 0;
    const FormatArg& a = list[next++];
    return a.kind == FormatArg::Kind::kNumber ? a.number : 0;
  }
  std::string text() {  // a missing argument, or a number, reads as ""
    if (next >= list.size()) return "";
    const FormatArg& a = list[next++];
    return a.kind == FormatArg::Kind::kText ? std::string(a.text) : std::string();
  }
};

bool digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string digits_of(uint32_t value, uint32_t base) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % base]);
    value /= base;
  } while (value != 0);
  return out;
}

std::string grouped(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

struct Field {
  bool left = false;
  bool zero = false;
  bool group = false;
  bool wide = false;
  int32_t width = 0;
  char prefix = '\0';  // '-', '*' or none
  std::string text;
};

std::string number_text(Field& f, char letter, uint32_t base, int32_t arg) {
  int64_t value = f.wide ? arg : static_cast<int16_t>(arg);
  if (letter == 'D' && value < 0) {
    f.prefix = '-';
    f.width -= 1;
    value = -value;  // the most negative 32-bit value becomes 2^31, marked below
  }
  uint32_t pattern = f.wide ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value) & 0xFFFF;
  if (f.wide && (pattern & 0x80000000u) != 0) {
    f.prefix = '*';  // replaces a '-' and does not count against the width
    pattern &= 0x7FFFFFFF;
  }
  std::string digits = digits_of(pattern, base);
  return f.group && digits.size() > 3 ? grouped(digits) : digits;
}

std::string assembled(const Field& f) {
  std::string out;
  const std::string fill(f.width > 0 ? static_cast<size_t>(f.width) : 0, f.left ? ' ' : f.zero ? '0' : ' ');
  if (!f.left) out += fill;
  if (f.prefix != '\0') out += f.prefix;
  out += f.text;
  if (f.left) out += fill;
  return out;
}

std::string model_format(const std::string& format, const std::vector<FormatArg>& list) {
  ModelArgs args{list};
  std::string out;
  size_t p = 0;
  while (p < format.size() && out.size() < kLogPrintBytes) {  // later text cannot reach any buffer
    if (format[p] != '%') {
      out += format[p++];
      continue;
    }
    ++p;
    Field f;
    auto at = [&] { return p < format.size() ? format[p] : '\0'; };
    f.left = at() == '-';
    if (f.left) ++p;
    f.zero = at() == '0';
    uint16_t width = 0;  // read as a 16-bit number, wrapping
    while (digit(at())) width = static_cast<uint16_t>(width * 10u + static_cast<unsigned>(format[p++] - '0'));
    f.width = static_cast<int16_t>(width);
    f.group = at() == ',';
    if (f.group) ++p;
    f.wide = at() == 'l';
    if (f.wide) ++p;
    const char letter = at();
    if (letter == '\0') break;  // the format ends inside the directive: nothing of it shows
    ++p;
    const char conversion = upper(letter);
    const std::string bases = "DUXOA";
    const uint32_t base_table[] = {10, 10, 16, 8, 36};
    if (const size_t b = bases.find(conversion); conversion != '\0' && b != std::string::npos) {
      f.text = number_text(f, conversion, base_table[b], args.number());
      f.width -= static_cast<int32_t>(f.text.size());  // digits and separators; the prefix was counted
    } else if (conversion == 'C') {
      const auto c = static_cast<char>(args.number() & 0xFF);
      f.width -= 1;  // counts even when it is a zero byte, which shows nothing
      if (c != '\0') f.text = std::string(1, c);
    } else if (conversion == 'S') {
      f.text = args.text().substr(0, kWorkLimit);
      f.width -= static_cast<int32_t>(f.text.size());
    } else {
      out += letter;  // not a conversion: the letter as written, no argument taken
      continue;
    }
    out += assembled(f);
  }
  return out;
}

void check_into_span(const Decoded& d, const std::string& expected) {
  std::vector<char> buffer(d.out_size + kGuardBytes, kGuard);
  std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(d.out_size), kUntouched);
  const uint16_t stored = format_text(std::span<char>(buffer.data(), d.out_size), d.format.c_str(), d.args);
  for (size_t i = d.out_size; i < buffer.size(); ++i)
    fuzz_require(buffer[i] == kGuard, "write past the output span");
  if (d.out_size == 0) {
    fuzz_require(stored == 0, "an empty span stores nothing");
    return;
  }
  const std::string want = expected.substr(0, d.out_size - 1);
  const std::string got(buffer.data(), strnlen(buffer.data(), d.out_size));
  if (got != want) {
    std::fprintf(stderr, "format: %s\nout:    %s\nmodel:  %s\n", fuzz_escape(d.format).c_str(),
                 fuzz_escape(got).c_str(), fuzz_escape(want).c_str());
    fuzz_require(false, "output differs from the model");
  }
  fuzz_require(got.size() < d.out_size, "the output has no terminator inside the span");
  fuzz_require(stored == got.size(), "result differs from strlen of the output");
  for (size_t i = stored + 1; i < d.out_size; ++i) {
    fuzz_require(buffer[i] == kUntouched, "write behind the terminator inside the span");
  }
  // The same call into a heap block of exactly the span's size: a sanitizer
  // build catches a write past it that happened to store the guard byte.
  std::unique_ptr<char[]> exact(new char[d.out_size]);
  const uint16_t again = format_text(std::span<char>(exact.get(), d.out_size), d.format.c_str(), d.args);
  fuzz_require(again == stored && std::memcmp(exact.get(), buffer.data(), stored + 1u) == 0,
               "a second call gives another result");
}

alignas(kPoolAlign) std::array<uint8_t, 2048> g_memory;

void check_printers(const Decoded& d, const std::string& expected) {
  pool_init(g_memory);
  fuzz_require(file_table_init(1) != 0, "the pool holds one buffered slot");
  const std::string log_path = fuzz_temp_file("FUZZ.LOG");
  const int16_t log = file_create(log_path.c_str(), 2);
  fuzz_require(log == 0, "the log takes buffered slot 0");
  fuzz_capture_begin();
  con_print_args(d.format.c_str(), d.args);
  const std::string console = fuzz_capture_end();
  fuzz_require(console == expected.substr(0, kConPrintBytes - 1), "con_print differs from the model");
  log_set_slot(log);
  fuzz_capture_begin();
  log_print_args(d.format.c_str(), d.args);
  const std::string logged = fuzz_capture_end();
  fuzz_require(file_close(log) == 1, "closing the log succeeds");
  const std::string want = expected.substr(0, kLogPrintBytes - 1);
  fuzz_require(logged == want, "log_print's console copy differs from the model");
  fuzz_require(fuzz_read_file(log_path) == want, "log_print's log copy differs from the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  const Decoded d = decode(data, size);
  const std::string expected = model_format(d.format, d.args);
  check_into_span(d, expected);
  if (d.printers) check_printers(d, expected);
  fuzz_reset_library();
  return 0;
}
