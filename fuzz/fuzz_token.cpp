// Fuzz target: the token, switch, path and number routines.
//
// Input: the switch character (g_os_seam.switch_char; 0 means none), a
// delimiter set (length byte modulo 24, so sets longer than the 18 the area
// holds come up, then its bytes), a base byte, three destination sizes
// (modulo 40, 0 included) for copy_token, collect_switches and split_path,
// then the text (the rest, up to its first zero byte), which sits in a heap
// block of exactly its size so that a scan past its terminator shows under a
// sanitizer.
//
// Every routine runs at a spread of positions in the text and is compared
// with a model written here from the routines' rules; every destination has
// a guard region behind it and must hold nothing behind its terminator. The
// character tests run over every byte value, and over values whose low byte
// is that byte, since only the low 8 bits count.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "os.h"
#include "token.h"

namespace {

constexpr size_t kGuardBytes = 16;
constexpr char kGuard = static_cast<char>(0xE7);
constexpr size_t kMaxPositions = 96;
constexpr uint16_t kOddBases[8] = {0, 1, 37, 64, 100, 256, 1000, 65535};

struct Setup {
  uint8_t switch_char = 0;
  std::string set;  // as given to set_delimiters
  uint16_t base = 10;
  size_t copy_size = 0;
  size_t switches_size = 0;
  size_t path_size = 0;
  std::string text;
};

Setup decode(const uint8_t* data, size_t size) {
  ByteReader in{data, size};
  Setup s;
  s.switch_char = in.u8();
  s.set = in.bytes(in.u8() % 24);
  const uint8_t b = in.u8();
  s.base = b < 0xF8 ? static_cast<uint16_t>(b % 40) : kOddBases[b - 0xF8];
  s.copy_size = in.u8() % 40;
  s.switches_size = in.u8() % 40;
  s.path_size = in.u8() % 40;
  s.text = in.rest();
  s.text.resize(std::strlen(s.text.c_str()));
  return s;
}

// The model's view of the settings.
struct Model {
  std::string set;  // the members: what the 18-character area kept
  uint8_t sw = 0;

  bool delimiter(uint8_t c) const { return c != 0 && set.find(static_cast<char>(c)) != std::string::npos; }
  bool switch_char(uint8_t c) const { return sw != 0 && c == sw; }
  bool separator(uint8_t c) const { return (c == '\\' || c == '/') && !switch_char(c); }
  size_t token_end(const std::string& t, size_t i) const {  // copy_token and split_path stop here
    while (i < t.size() && !delimiter(static_cast<uint8_t>(t[i])) && !switch_char(static_cast<uint8_t>(t[i])))
      ++i;
    return i;
  }
};

uint8_t byte_at(const std::string& t, size_t i) { return i < t.size() ? static_cast<uint8_t>(t[i]) : 0; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// What a bounded writer must leave in a destination of `size` bytes.
std::string cut(const std::string& text, size_t size) { return size == 0 ? "" : text.substr(0, size - 1); }

// A destination with a guard region behind it.
struct Destination {
  std::vector<char> bytes;
  size_t size = 0;

  explicit Destination(size_t n) : bytes(n + kGuardBytes, kGuard), size(n) {}
  std::span<char> span() { return std::span<char>(bytes.data(), size); }
  // The text written, after checking that nothing lies behind it.
  std::string written(const char* routine) const {
    for (size_t i = size; i < bytes.size(); ++i) fuzz_require(bytes[i] == kGuard, routine);
    if (size == 0) return "";
    const size_t length = strnlen(bytes.data(), size);
    fuzz_require(length < size, routine);  // terminated inside the span
    for (size_t i = length + 1; i < size; ++i) fuzz_require(bytes[i] == kGuard, routine);
    return std::string(bytes.data(), length);
  }
};

void check_classes(const Model& m) {
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<uint8_t>(c);
    for (int value : {c, c + 256, c - 256, c | 0x7F00}) {
      fuzz_require(is_delimiter(value) == m.delimiter(b), "is_delimiter differs from the model");
      fuzz_require(is_switch_char(value) == m.switch_char(b), "is_switch_char differs from the model");
      fuzz_require(is_path_separator(value) == m.separator(b), "is_path_separator differs from the model");
    }
    for (int value : {c, c + 128, c - 256, -c}) {
      const auto plain = static_cast<uint8_t>(value & 127);
      const bool unsafe = m.switch_char(plain) || m.separator(plain) || plain < 32 || plain == 127;
      const int want = unsafe ? '$' : upper(static_cast<char>(plain));
      fuzz_require(filename_char(value) == want, "filename_char differs from the model");
    }
  }
}

uint32_t model_number(const std::string& t, size_t i, uint16_t base) {
  uint64_t value = 0;
  for (; i < t.size(); ++i) {
    const auto b = static_cast<uint8_t>(t[i]);
    uint64_t digit = 0;
    if (b >= '0' && b <= '9') {
      digit = b - '0';
    } else if (b >= 'A' && b <= 'Z') {
      digit = b - 'A' + 10u;
    } else {
      break;
    }
    if (digit >= base) break;
    value = (value * base + digit) % (uint64_t{1} << 32);
  }
  return static_cast<uint32_t>(value);
}

uint16_t model_decimal(const std::string& t, size_t i) {
  unsigned value = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
    value = (value * 10 + static_cast<unsigned>(t[i] - '0')) % 65536;
  return static_cast<uint16_t>(value);
}

std::string model_switches(const Model& m, const std::string& t, size_t i) {
  while (i < t.size() && !m.switch_char(byte_at(t, i))) ++i;
  std::string letters;
  for (; i + 1 < t.size() && m.switch_char(byte_at(t, i)); i += 2) letters += upper(t[i + 1]);
  return letters;
}

void check_scans(const Setup& s, const Model& m, const char* text, size_t i) {
  const std::string& t = s.text;
  const char* at = text + i;
  size_t want = i;
  while (m.delimiter(byte_at(t, want))) ++want;
  fuzz_require(skip_delimiters(at) == text + want, "skip_delimiters differs from the model");
  want = i;
  while (want < t.size() && !m.delimiter(byte_at(t, want))) ++want;
  while (m.delimiter(byte_at(t, want))) ++want;
  fuzz_require(skip_token(at) == text + want, "skip_token differs from the model");
  fuzz_require(has_wildcard(at) == (t.find_first_of("?*", i) != std::string::npos), "has_wildcard differs");
  fuzz_require(parse_number(at, s.base) == model_number(t, i, s.base), "parse_number differs from the model");
  fuzz_require(parse_number(at, 8) == model_number(t, i, 8), "parse_number in base 8 differs from the model");
  fuzz_require(parse_decimal(at) == model_decimal(t, i), "parse_decimal differs from the model");
}

void check_writers(const Setup& s, const Model& m, const char* text, size_t i) {
  const std::string& t = s.text;
  const char* at = text + i;
  const size_t end = m.token_end(t, i);
  const std::string token = t.substr(i, end - i);

  Destination copy(s.copy_size);
  const uint16_t length = copy_token(copy.span(), at);
  fuzz_require(copy.written("copy_token wrote outside its text") == cut(token, s.copy_size),
               "copy_token differs");
  fuzz_require(length == (token.size() > 0xFFFF ? 0xFFFF : token.size()), "copy_token's length differs");

  Destination switches(s.switches_size);
  collect_switches(switches.span(), at);
  fuzz_require(switches.written("collect_switches wrote outside its text") ==
                   cut(model_switches(m, t, i), s.switches_size),
               "collect_switches differs from the model");

  size_t name = 0;  // behind the last ':' or separator of the token
  for (size_t k = 0; k < token.size(); ++k) {
    if (token[k] == ':' || m.separator(static_cast<uint8_t>(token[k]))) name = k + 1;
  }
  Destination dir(s.path_size);
  const char* file_part = split_path(dir.span(), at);
  fuzz_require(dir.written("split_path wrote outside its text") == cut(token.substr(0, name), s.path_size),
               "split_path's directory differs from the model");
  fuzz_require(file_part == at + name, "split_path's file part differs from the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  const Setup s = decode(data, size);
  g_os_seam.switch_char = s.switch_char;
  set_delimiters(s.set.c_str());

  Model m;
  m.set = std::string(s.set.c_str()).substr(0, kDelimiterMax);
  m.sw = s.switch_char;
  fuzz_require(std::string(g_delimiters.set.data()) == m.set, "the delimiter set differs from the model");
  fuzz_require(get_switch_char() == s.switch_char, "get_switch_char differs from the platform's");
  check_classes(m);

  std::vector<char> exact(s.text.begin(), s.text.end());
  exact.push_back('\0');
  exact.shrink_to_fit();
  const size_t n = s.text.size();
  const size_t stride = n / kMaxPositions + 1;
  std::vector<size_t> positions;
  for (size_t i = 0; i < n; i += stride) positions.push_back(i);
  positions.push_back(n);  // the terminator itself
  for (size_t i : positions) {
    check_scans(s, m, exact.data(), i);
    check_writers(s, m, exact.data(), i);
  }
  fuzz_reset_library();
  return 0;
}
