// Unit tests of langtool check's pieces: the directives it reads in a string,
// held against what the board's formatter really does with them.
#include "check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_table.h"
#include "format.h"
#include "pool.h"
#include "reset.h"
#include "support.h"
#include "token.h"

namespace {

class CheckUnit : public testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    pool_init(memory_);
    set_delimiters(kSourceDelimiters);
  }
  alignas(kPoolAlign) std::array<uint8_t, file_table_pool_bytes(1)> memory_{};
};

std::vector<CheckDirective> directives_of(const std::string& text) {
  std::vector<CheckDirective> list(kCheckMaxDirectives);
  list.resize(check_directives(text.c_str(), list));
  return list;
}

// What the formatter prints for a format and arguments.
std::string formatted(const std::string& format, const std::vector<FormatArg>& args) {
  std::array<char, 1024> out;
  (void)format_text(out, format.c_str(), args);
  return out.data();
}

// The directives found, each as written with the argument it takes; and the
// formatter takes exactly those: a text argument put behind them reaches a
// "%s" appended to the format, which it would not if one were counted wrong.
TEST_F(CheckUnit, DirectivesAreTheFormattersOwn) {
  using A = CheckArgument;
  struct Row {
    std::string text;
    std::vector<std::string> written;
    std::vector<CheckArgument> takes;
  };
  const std::vector<Row> rows{
      {.text = "plain", .written = {}, .takes = {}},
      {.text = "%d %u %X %o %A",
       .written = {"%d", "%u", "%X", "%o", "%A"},
       .takes = {A::kNumber, A::kNumber, A::kNumber, A::kNumber, A::kNumber}},
      {.text = "%5ld|%-08,lu|%,lx",
       .written = {"%5ld", "%-08,lu", "%,lx"},
       .takes = {A::kLongNumber, A::kLongNumber, A::kLongNumber}},
      {.text = "%c%s%lc%ls%5S",
       .written = {"%c", "%s", "%lc", "%ls", "%5S"},
       .takes = {A::kCharacter, A::kText, A::kCharacter, A::kText, A::kText}},
      {.text = "50%% of %d", .written = {"%%", "%d"}, .takes = {A::kNone, A::kNumber}},  // "%%" prints '%'
      {.text = "100% sicher", .written = {"% "}, .takes = {A::kNone}},                   // prints ' '
      {.text = "%L%i%5%", .written = {"%L", "%i", "%5%"}, .takes = {A::kNone, A::kNone, A::kNone}},
      {.text = "%0-5d", .written = {"%0-"}, .takes = {A::kNone}},  // '-' only comes first: "5d" is text
      {.text = "%-,5d %,-5d", .written = {"%-,5", "%,-"}, .takes = {A::kNone, A::kNone}},
      {.text = "%Ld", .written = {"%L"}, .takes = {A::kNone}},  // only a lower-case l is a flag
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::vector<CheckDirective> found = directives_of(row.text);
    std::vector<std::string> written;
    std::vector<CheckArgument> takes;
    std::vector<FormatArg> args;
    for (const CheckDirective& d : found) {
      written.emplace_back(d.at, d.length);
      takes.push_back(check_argument(d));
      if (takes.back() == A::kText) args.emplace_back("t");
      if (takes.back() == A::kNumber || takes.back() == A::kLongNumber || takes.back() == A::kCharacter)
        args.emplace_back(65);
    }
    EXPECT_EQ(written, row.written);
    EXPECT_EQ(takes, row.takes);
    args.emplace_back("SENTINEL");
    const std::string out = formatted(row.text + "[%s]", args);
    EXPECT_EQ(out.substr(out.size() - 10), "[SENTINEL]") << out;
  }
}

// The formatter stops where a string ends inside a directive, and so does the reading.
TEST_F(CheckUnit, AStringEndingInsideADirective) {
  for (const std::string text : {"zu 100%", "%-", "%05", "%5,l"}) {
    SCOPED_TRACE(text);
    const std::vector<CheckDirective> found = directives_of(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].parts.letter, '\0');
    EXPECT_EQ(std::string(found[0].at), text.substr(text.find('%')));
    EXPECT_EQ(formatted(text, {}), text.substr(0, text.find('%')));
  }
}

// Two directives lay their field out alike exactly when the formatter prints
// the same for them with every probe argument.
TEST_F(CheckUnit, SameLayoutIsWhatTheFormatterPrints) {
  struct Row {
    std::string a, b;
    bool same;
  };
  const std::vector<Row> rows{
      {.a = "%d", .b = "%D", .same = true},      {.a = "%d", .b = "%5d", .same = false},
      {.a = "%5d", .b = "%-5d", .same = false},  {.a = "%5d", .b = "%05d", .same = false},
      {.a = "%-05d", .b = "%-5d", .same = true}, {.a = "%0d", .b = "%d", .same = true},
      {.a = "%,d", .b = "%d", .same = false},    {.a = "%x", .b = "%d", .same = false},
      {.a = "%d", .b = "%u", .same = false},     {.a = "%5s", .b = "%5S", .same = true},
      {.a = "%,s", .b = "%s", .same = true},     {.a = "%ls", .b = "%s", .same = true},
      {.a = "%5c", .b = "%05c", .same = false},  {.a = "%-c", .b = "%c", .same = true},
      {.a = "%8ld", .b = "%8lu", .same = false},
  };
  const std::vector<FormatArg> numbers{0, 7, -7, 1234, 65535, 1234567, -1234567};
  const std::vector<FormatArg> texts{"", "ab", "abcdefghij"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.a + " " + row.b);
    const std::vector<CheckDirective> a = directives_of(row.a), b = directives_of(row.b);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(check_argument(a[0]), check_argument(b[0]));
    bool printed_alike = true;
    for (const FormatArg& arg : check_argument(a[0]) == CheckArgument::kText ? texts : numbers) {
      printed_alike = printed_alike && formatted(row.a, {arg}) == formatted(row.b, {arg});
    }
    EXPECT_EQ(printed_alike, row.same);
    EXPECT_EQ(check_same_layout(a[0], b[0]), row.same);
  }
}

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// A whole run, in process: the slips of the bundled example's translation
// against the example, without one allocation.

TEST_F(CheckUnit, ARunTakesNoMemory) {
  ASSERT_NE(file_table_init(1), 0u);
  support::TempDir dir;
  const std::string source = dir.file("slips.lxt"), reference = dir.file("english.lxt");
  support::write_file(source, support::data_file("check/slips.lxt"));
  support::write_file(reference, support::read_file(std::string(CHECK_UNIT_EXAMPLES) + "/english.lxt"));
  std::vector<std::string> words{"--work-area", "20000", source, reference};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  void* (*volatile allocate)(std::size_t) = ::operator new;  // a call the optimiser cannot drop
  ASSERT_EQ(support::count_allocations([&] { ::operator delete(allocate(8)); }), 1);
  int status = -1;
  testing::internal::CaptureStderr();
  const long allocations =
      support::count_allocations([&] { status = check_main(static_cast<int>(argv.size()), argv.data()); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("slips.lxt:28: error: SM22: the directives \"%s\" do not match"), std::string::npos)
      << err;
}

}  // namespace
