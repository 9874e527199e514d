// How this works: one iconv descriptor per direction, opened once per run;
// each text is converted whole with the descriptors' state reset first, so a
// fault in one text never spills into the next. A code page whose printable
// ASCII is not ASCII is refused, because the line syntax (quotes, digits,
// delimiters, backslashes) is read byte by byte as ASCII.
#include "charset.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "file_table.h"
#include "format.h"
#include "os.h"
#include "text.h"

namespace {

#ifdef VORN_GCONV_DIR
constexpr char kGconvDir[] = VORN_GCONV_DIR;  // where iconv finds its modules when GCONV_PATH is unset
#else
constexpr char kGconvDir[] = "";
#endif

iconv_t descriptor(void* handle) { return static_cast<iconv_t>(handle); }

bool open_one(void*& handle, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  handle = cd;
  return true;
}

// A PO string cannot hold U+0004 (compiled catalogs separate the context
// with it), so the byte 0x04 stands there as U+2404, the control picture of
// EOT, which no code page of the board holds.
constexpr char kEot[] = "\x04";
constexpr char kEotPicture[] = "\xE2\x90\x84";

Conversion fault_at(Conversion result, const char* text, const char* in, bool from_utf8) {
  result.at = static_cast<uint32_t>(in - text);
  if (errno == E2BIG) {
    result.fault = ConvertFault::kTooLong;
  } else if (!from_utf8) {
    result.fault = ConvertFault::kUnmapped;  // EILSEQ or EINVAL: a byte with no character
  } else {
    const Utf8Character character = utf8_character(reinterpret_cast<const uint8_t*>(in), std::strlen(in));
    result.fault = character.length == 0 ? ConvertFault::kBadUtf8 : ConvertFault::kUnmapped;
    result.character = character.value;
  }
  return result;
}

// Converts the text piece by piece between the EOT stand-ins, writing each
// stand-in's counterpart by hand.
Conversion convert(void* handle, const char* text, std::span<char> dst, bool from_utf8) {
  Conversion result;
  if (dst.empty()) {
    result.fault = ConvertFault::kTooLong;
    return result;
  }
  iconv_t cd = descriptor(handle);
  (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  const char* mark = from_utf8 ? kEotPicture : kEot;
  const char* counterpart = from_utf8 ? kEot : kEotPicture;
  char* out = dst.data();
  size_t out_left = dst.size() - 1;  // room for the terminator
  for (const char* at = text;;) {
    const char* next = std::strstr(at, mark);
    char* in = const_cast<char*>(at);  // iconv's signature; it never writes there
    size_t in_left = next != nullptr ? static_cast<size_t>(next - at) : std::strlen(at);
    if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
      *out = '\0';
      return fault_at(result, text, in, from_utf8);
    }
    if (next == nullptr) break;
    const size_t n = std::strlen(counterpart);
    if (out_left < n) {
      *out = '\0';
      errno = E2BIG;
      return fault_at(result, text, next, from_utf8);
    }
    std::memcpy(out, counterpart, n);
    out += n;
    out_left -= n;
    at = next + std::strlen(mark);
  }
  if (iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) {  // back to the initial shift
    *out = '\0';
    return fault_at(result, text, text + std::strlen(text), from_utf8);
  }
  *out = '\0';
  result.length = static_cast<uint32_t>(out - dst.data());
  return result;
}

bool keeps_ascii(const Charset& charset) {
  std::array<char, 96> ascii{};
  for (int c = 0x20; c < 0x7F; ++c) ascii[static_cast<size_t>(c - 0x20)] = static_cast<char>(c);
  std::array<char, 512> there{};
  std::array<char, 512> back{};
  if (charset_to_utf8(charset, ascii.data(), there).fault != ConvertFault::kNone) return false;
  if (std::strcmp(there.data(), ascii.data()) != 0) return false;
  return charset_from_utf8(charset, ascii.data(), back).fault == ConvertFault::kNone &&
         std::strcmp(back.data(), ascii.data()) == 0;
}

// iconv answers a name it does not know and a conversion module it could
// not read alike (EINVAL), so its own lists of names are looked at to tell
// the two apart: the gconv-modules files of each directory of GCONV_PATH and
// of its own directory, whose "alias NAME// ..." and "module FROM// TO// ..."
// lines name every charset it can load.
struct NameSearch {
  std::array<char, 80> wanted{};  // NAME// in upper case
  bool found = false;
  const char* dir = "";
};
NameSearch s_search;

void search_file(NameSearch& search, const char* path) {
  const int16_t slot = file_open(path, kRawRequest);
  if (slot == kNoSlot) return;
  std::array<char, 512> line{};
  while (!search.found && file_read_line(slot, line.data(), static_cast<int16_t>(line.size())) != 0) {
    const char* at = line.data();
    std::array<char, 80> word{};
    for (int field = 0; field < 3 && !search.found; ++field) {
      while (*at == ' ' || *at == '\t') ++at;
      size_t n = 0;
      for (; *at != '\0' && *at != ' ' && *at != '\t'; ++at) {
        if (n + 1 < word.size()) word[n++] = static_cast<char>(*at >= 'a' && *at <= 'z' ? *at - 32 : *at);
      }
      word[n] = '\0';
      if (field == 0 && std::strcmp(word.data(), "ALIAS") != 0 && std::strcmp(word.data(), "MODULE") != 0)
        break;
      if (field > 0) search.found = std::strcmp(word.data(), search.wanted.data()) == 0;
    }
  }
  (void)file_close(slot);  // read only: nothing can be lost
}

bool search_conf(const char* name, void* arg) {
  auto& search = *static_cast<NameSearch*>(arg);
  const size_t n = std::strlen(name);
  if (n < 5 || std::strcmp(name + n - 5, ".conf") != 0) return true;
  std::array<char, 600> path{};
  (void)buf_print(path, "%s/gconv-modules.d/%s", search.dir, name);
  search_file(search, path.data());
  return !search.found;
}

void search_dir(NameSearch& search, const char* dir) {
  std::array<char, 600> path{};
  (void)buf_print(path, "%s/gconv-modules", dir);
  search_file(search, path.data());
  (void)buf_print(path, "%s/gconv-modules.d", dir);
  search.dir = dir;
  if (!search.found) (void)os_list_directory(path.data(), search_conf, &search);
}

bool iconv_lists(const char* name) {
  NameSearch& search = s_search;
  search = NameSearch{};
  if (std::strlen(name) + 3 > search.wanted.size()) return false;
  (void)buf_print(search.wanted, "%s//", name);
  text_upper(search.wanted.data());
  std::array<char, 512> dir{};
  const char* list = std::getenv("GCONV_PATH");
  while (list != nullptr && *list != '\0' && !search.found) {
    const char* end = std::strchr(list, ':');
    const size_t n = end != nullptr ? static_cast<size_t>(end - list) : std::strlen(list);
    if (n > 0 && n < dir.size()) {
      std::memcpy(dir.data(), list, n);
      dir[n] = '\0';
      search_dir(search, dir.data());
    }
    list = end != nullptr ? end + 1 : nullptr;
  }
  if (!search.found && kGconvDir[0] != '\0') search_dir(search, kGconvDir);
  return search.found;
}

}  // namespace

CharsetOpen charset_open(Charset& charset, const char* name) {
  charset_close(charset);
  if (std::strchr(name, '/') != nullptr) return CharsetOpen::kSuffix;  // iconv reads behind a '/' as a suffix
  if (!open_one(charset.to_utf8, "UTF-8", name) || !open_one(charset.from_utf8, name, "UTF-8")) {
    charset_close(charset);
    return iconv_lists(name) ? CharsetOpen::kNoModule : CharsetOpen::kUnknown;
  }
  if (!keeps_ascii(charset)) {
    charset_close(charset);
    return CharsetOpen::kNotAscii;
  }
  return CharsetOpen::kOk;
}

void charset_close(Charset& charset) {
  if (charset.to_utf8 != nullptr) (void)iconv_close(descriptor(charset.to_utf8));
  if (charset.from_utf8 != nullptr) (void)iconv_close(descriptor(charset.from_utf8));
  charset = Charset{};
}

Conversion charset_to_utf8(const Charset& charset, const char* text, std::span<char> dst) {
  return convert(charset.to_utf8, text, dst, false);
}

Conversion charset_from_utf8(const Charset& charset, const char* text, std::span<char> dst) {
  return convert(charset.from_utf8, text, dst, true);
}
