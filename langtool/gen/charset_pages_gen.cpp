// Writes charset_pages.cpp, the code-page tables of the Windows build,
// from glibc's iconv on this machine:
//
//   charset_pages_gen GCONV_DIR > langtool/charset_pages.cpp
//
// (the build's target charset_pages does this). Every charset that the
// gconv-modules lists of GCONV_DIR (and glibc's built-in list) name is asked
// of iconv itself: one that keeps printable ASCII and maps each byte on its
// own to at most one character, both ways, becomes a table; one that does
// not keep ASCII is listed as such; the rest (multi-byte and stateful
// charsets, and the pages that compose a letter with the accent after it)
// are left out, so Windows does not know them.
//
// A tool of the developers', run on Linux only (kept out of langtool/ itself,
// whose code takes no memory after start-up): it uses the standard library
// freely.
#include <dirent.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

// Names glibc knows without a gconv-modules line (its built-in modules).
const char* const kBuiltin[] = {
    "ANSI_X3.4-1968",  "ISO-IR-6",     "ANSI_X3.4-1986", "ISO_646.IRV:1991",
    "ASCII",           "ISO646-US",    "US-ASCII",       "US",
    "IBM367",          "CP367",        "CSASCII",        "OSF00010020",
    "UTF-8",           "UTF8",         "ISO-10646",      "UCS-4",
    "UCS-4BE",         "UCS-4LE",      "UCS4",           "UCS-2",
    "UCS-2BE",         "UCS-2LE",      "UCS2",           "UNICODEBIG",
    "UNICODELITTLE",   "UTF-16",       "UTF-16BE",       "UTF-16LE",
    "UTF16",           "UTF-32",       "UTF-32BE",       "UTF-32LE",
    "UTF32",           "UTF-7",        "UTF7",           "UTF-7-IMAP",
    "WCHAR_T",         "10646-1:1993", "OSF05010001",    "ISO-10646-UCS-2",
    "ISO-10646-UCS-4", "CSUCS4",
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// The gconv-modules lines: module FROM// TO// FILE COST and alias NAME// TARGET//.
struct Lists {
  std::set<std::string> charsets;
  std::map<std::string, std::string> aliases;  // alias -> charset
};

std::string strip(const std::string& word) {
  return word.size() >= 2 && word.compare(word.size() - 2, 2, "//") == 0 ? word.substr(0, word.size() - 2)
                                                                         : word;
}

void read_list(Lists& lists, const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, a, b;
    if (!(words >> kind >> a >> b)) continue;
    if (strip(a).find('/') != std::string::npos) continue;  // charset_open refuses a '/'
    if (kind == "alias") {
      lists.aliases[upper(strip(a))] = upper(strip(b));
    } else if (kind == "module") {
      a = upper(strip(a));
      b = upper(strip(b));
      lists.charsets.insert(a == "INTERNAL" ? b : a);
    }
  }
}

Lists read_lists(const std::string& dir) {
  Lists lists;
  read_list(lists, dir + "/gconv-modules");
  if (DIR* d = opendir((dir + "/gconv-modules.d").c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".conf") == 0) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) read_list(lists, dir + "/gconv-modules.d/" + n);
  }
  for (const char* name : kBuiltin) lists.charsets.insert(name);
  return lists;
}

// One conversion of `in` whole, with a fresh state and the final flush.
std::optional<std::string> convert(iconv_t cd, const std::string& in) {
  (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::array<char, 512> out{};
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return std::nullopt;
  if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return std::nullopt;
  return std::string(out.data(), static_cast<size_t>(dst - out.data()));
}

std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The one character a UTF-8 text holds, or kNone.
uint32_t only_character(const std::string& s) {
  if (s.empty()) return kNone;
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint32_t c = 0;
  size_t n = 0;
  if (b(0) < 0x80) {
    c = b(0), n = 1;
  } else if (b(0) >= 0xC0 && b(0) < 0xE0) {
    c = b(0) & 0x1Fu, n = 2;
  } else if (b(0) >= 0xE0 && b(0) < 0xF0) {
    c = b(0) & 0x0Fu, n = 3;
  } else {
    c = b(0) & 0x07u, n = 4;
  }
  if (s.size() != n) return kNone;
  for (size_t i = 1; i < n; ++i) c = c << 6 | (b(i) & 0x3Fu);
  return c;
}

enum class Kind { kTable, kNotAscii, kLeftOut, kUnknown };

struct Page {
  bool utf8 = false;
  std::array<uint32_t, 256> to{};
  std::vector<std::pair<uint32_t, uint32_t>> extras;  // character, byte (kNone: refused)
  bool operator<(const Page& o) const {
    return std::tie(utf8, to, extras) < std::tie(o.utf8, o.to, o.extras);
  }
};

bool keeps_ascii(iconv_t to, iconv_t from) {
  std::string ascii;
  for (int c = 0x20; c < 0x7F; ++c) ascii += static_cast<char>(c);
  const auto there = convert(to, ascii);
  const auto back = convert(from, ascii);
  return there && *there == ascii && back && *back == ascii;
}

// The table of a single-byte charset, or nullopt when its bytes are not
// characters on their own (a lead byte, a shift, a letter that waits for
// its accent, or a byte that stands for two characters).
std::optional<Page> table_of(iconv_t to, iconv_t from) {
  Page page;
  for (uint32_t b = 0; b < 256; ++b) {
    const auto r = convert(to, std::string(1, static_cast<char>(b)));
    if (!r) {
      if (errno != EILSEQ) return std::nullopt;  // EINVAL: the start of a longer sequence
      page.to[b] = kNone;
      continue;
    }
    page.to[b] = only_character(*r);
    if (page.to[b] == kNone || page.to[b] > 0xFFFF || page.to[b] == 0xFFFF) return std::nullopt;
  }
  // Two bytes must give what each gives alone (a page that composes does not).
  for (uint32_t a = 0; a < 256; ++a) {
    if (page.to[a] == kNone) continue;
    for (uint32_t b = 0; b < 256; ++b) {
      if (page.to[b] == kNone) continue;
      const auto r = convert(to, std::string{static_cast<char>(a), static_cast<char>(b)});
      if (!r || *r != utf8(page.to[a]) + utf8(page.to[b])) return std::nullopt;
    }
  }
  for (uint32_t c = 0; c < 0x10000; c = c == 0xD7FF ? 0xE000 : c + 1) {
    const auto r = convert(from, utf8(c));
    uint32_t byte = kNone;
    if (r) {
      if (r->size() != 1) return std::nullopt;
      byte = static_cast<uint8_t>((*r)[0]);
    } else if (errno != EILSEQ) {
      return std::nullopt;
    }
    uint32_t rule = kNone;  // the first byte that stands for it
    for (uint32_t b = 0; b < 256 && rule == kNone; ++b) rule = page.to[b] == c ? b : kNone;
    if (byte != rule) {
      if (byte == 0) return std::nullopt;  // 0 marks a refusal in the tables
      page.extras.emplace_back(c, byte);
    }
  }
  for (const uint32_t c : {0x10000u, 0x1F600u, 0x10FFFFu}) {
    if (convert(from, utf8(c))) return std::nullopt;  // a character past the tables' 16 bits
  }
  return page;
}

// UTF-8 under another name: a few characters of each length pass both ways
// as they are.
bool is_utf8(iconv_t to, iconv_t from) {
  const std::string sample = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const auto there = convert(to, sample);
  const auto back = convert(from, sample);
  return there && *there == sample && back && *back == sample;
}

Kind classify(const std::string& name, std::optional<Page>& page) {
  iconv_t to = iconv_open("UTF-8", name.c_str());
  if (to == reinterpret_cast<iconv_t>(-1)) return Kind::kUnknown;
  iconv_t from = iconv_open(name.c_str(), "UTF-8");
  if (from == reinterpret_cast<iconv_t>(-1)) {
    iconv_close(to);
    return Kind::kUnknown;
  }
  Kind kind = Kind::kLeftOut;
  if (!keeps_ascii(to, from)) {
    kind = Kind::kNotAscii;
  } else if (is_utf8(to, from)) {
    page = Page{};
    page->utf8 = true;
    kind = Kind::kTable;
  } else if ((page = table_of(to, from))) {
    kind = Kind::kTable;
  }
  iconv_close(to);
  iconv_close(from);
  return kind;
}

void print_hex(std::FILE* out, uint32_t v) { std::fprintf(out, "0x%04X", v); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: charset_pages_gen GCONV_DIR\n");
    return 2;
  }
  const Lists lists = read_lists(argv[1]);
  std::map<Page, std::vector<std::string>> pages;  // the same table under several charsets
  std::map<std::string, int> kind_of;              // charset -> page number or -1
  std::vector<std::string> left_out;
  std::map<std::string, const Page*> page_of;
  for (const std::string& name : lists.charsets) {
    std::optional<Page> page;
    const Kind kind = classify(name, page);
    if (kind == Kind::kTable) {
      pages[*page].push_back(name);
    } else if (kind == Kind::kNotAscii) {
      kind_of[name] = -1;
    } else if (kind == Kind::kLeftOut) {
      left_out.push_back(name);
    }
  }
  int number = 0;
  for (auto& [page, names] : pages) {
    for (const std::string& n : names) kind_of[n] = number;
    ++number;
  }
  std::map<std::string, int> names = kind_of;
  for (const auto& [alias, target] : lists.aliases) {
    if (const auto it = kind_of.find(target); it != kind_of.end()) names.emplace(alias, it->second);
  }

  std::FILE* out = stdout;
  std::fprintf(out,
               "// Generated by charset_pages_gen from glibc's iconv (the build's target\n"
               "// charset_pages); do not edit. Left out, as no table per byte can give\n"
               "// them:");
  for (size_t i = 0; i < left_out.size(); ++i) {
    std::fprintf(out, "%s%s", i % 6 == 0 ? "\n//  " : " ", left_out[i].c_str());
  }
  std::fprintf(out,
               ".\n// clang-format off\n#include <array>\n\n#include \"charset_table.h\"\n\nnamespace {\n\n");
  number = 0;
  for (const auto& [page, page_names] : pages) {
    if (page.utf8) {
      ++number;
      continue;
    }
    std::fprintf(out, "// %s\nconstexpr uint16_t kTo%d[256] = {", page_names.front().c_str(), number);
    for (uint32_t b = 0; b < 256; ++b) {
      std::fprintf(out, "%s", b % 8 == 0 ? "\n   " : "");
      std::fputc(' ', out);
      print_hex(out, page.to[b] == kNone ? 0xFFFF : page.to[b]);
      std::fputc(',', out);
    }
    std::fprintf(out, "\n};\n");
    if (!page.extras.empty()) {
      std::fprintf(out, "constexpr CharsetExtra kExtras%d[] = {", number);
      for (size_t i = 0; i < page.extras.size(); ++i) {
        std::fprintf(out, "%s {0x%04X, 0x%02X},", i % 4 == 0 ? "\n   " : "", page.extras[i].first,
                     page.extras[i].second == kNone ? 0 : page.extras[i].second);
      }
      std::fprintf(out, "\n};\n");
    }
    ++number;
  }
  std::fprintf(out, "\nconstexpr CharsetPage kPages[] = {\n");
  number = 0;
  for (const auto& [page, page_names] : pages) {
    if (page.utf8) {
      std::fprintf(out, "    {true, nullptr, {}},\n");
    } else if (page.extras.empty()) {
      std::fprintf(out, "    {false, kTo%d, {}},\n", number);
    } else {
      std::fprintf(out, "    {false, kTo%d, kExtras%d},\n", number, number);
    }
    ++number;
  }
  std::fprintf(out, "};\n\nconstexpr CharsetName kNames[] = {\n");
  for (const auto& [name, page] : names) {
    std::fprintf(out, "    {\"%s\", %d},\n", name.c_str(), page);
  }
  std::fprintf(out,
               "};\n\n}  // namespace\n\nconst std::span<const CharsetPage> g_charset_pages = kPages;\n"
               "const std::span<const CharsetName> g_charset_names = kNames;\n");
  return 0;
}
