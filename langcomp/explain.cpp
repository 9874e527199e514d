// Lines on standard error, each whole in one write.
#include "explain.h"

#include <array>

#include "os.h"

namespace {
// Paths may be as long as the platform takes them; one line holds two.
constexpr uint16_t kExplainBytes = 2 * kOsPathBytes + 256;
}  // namespace

void explain_args(const char* format, std::span<const FormatArg> args) {
  static std::array<char, kExplainBytes> line;  // 8 KB: kept off the stack
  const auto prefix = buf_print(line, "langcomp: ");
  const auto body =
      format_text(std::span<char>(line).subspan(prefix, line.size() - prefix - 1), format, args);
  const auto length = static_cast<uint16_t>(prefix + body);
  line[length] = '\n';
  os_put_err(line.data(), static_cast<uint16_t>(length + 1));
}
