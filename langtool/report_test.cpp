#include "report.h"

#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

template <class Put>
std::string written(Put put) {
  return support::capture_stdout([&put] {
    static ReportOut out;
    out = ReportOut{};
    put(out);
    report_flush(out);
  });
}

struct Escape {
  std::string source;
  const char* html;
  const char* json;
};

// Every kind of byte a source can hold, as the page and the JSON carry it.
const Escape kEscapes[] = {
    {"plain text 09", "plain text 09", "plain text 09"},
    {"<>&", "&lt;&gt;&amp;", "<>&"},
    {"\"'", "&quot;&#39;", "\\\"'"},
    {"\\", "\\", "\\\\"},
    {"\x01\x1b\x7f", "\u263A\u2190\u2302", "\\u0001\\u001B\\u007F"},
    {"\r\n\t", "\u266A\u25D9\u25CB", "\\u000D\\u000A\\u0009"},
    {"\x84\xe1\xff", "\u00E4\u00DF\u00A0", "\u00E4\u00DF\u00A0"},
    {std::string("a\0b", 3), "a", "a"},  // a text ends at its terminator
};

TEST(ReportWriter, SourceBytesAreEscapedForThePageAndTheJson) {
  for (const Escape& e : kEscapes) {
    SCOPED_TRACE(e.html);
    EXPECT_EQ(written([&e](ReportOut& out) { report_put_html(out, e.source.data(), e.source.size()); }),
              e.html);
    EXPECT_EQ(written([&e](ReportOut& out) { report_put_json(out, e.source.data(), e.source.size()); }),
              e.json);
  }
}

// Past the buffer's size nothing is lost or doubled at the seams.
TEST(ReportWriter, TheWriterKeepsEveryByteAcrossItsBuffer) {
  std::string text;
  for (int i = 0; text.size() < 3 * sizeof(ReportOut::buffer) + 5; ++i) text += std::to_string(i) + "<";
  std::string expected;
  for (const char c : text) expected += c == '<' ? "&lt;" : std::string(1, c);
  EXPECT_EQ(written([&text](ReportOut& out) { report_put_html(out, text.data(), text.size()); }), expected);
}

}  // namespace
