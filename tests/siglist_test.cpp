// End-to-end tests of siglist: the built program runs in a fresh directory on
// a fixture written there, and its standard output and exit status are
// compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kProgram = SIGLIST_PATH;
const std::string kBreak = "\r\n\r\n";  // ends each head, and the listing
const std::string kUsage = "File missing. Try SIGLIST <filename.ext> \r\n";
const std::string kBrackets = "Unbalanced brackets\r\n";
const std::string kParens = "Unbalanced parenthesis\r\n";
const std::string kComments = "Unbalanced comments\r\n";

// Runs siglist on the given bytes, stored as prog.c in a fresh directory.
support::RunResult list_bytes(const std::string& bytes, std::vector<std::string> args = {"prog.c"}) {
  support::Sandbox box;
  box.write("prog.c", bytes);
  return box.run(kProgram, args);
}

// Where two long outputs part, with a little context, so a failure stays readable.
std::string first_difference(const std::string& got, const std::string& want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  if (at == got.size() && at == want.size()) return "";
  size_t from = at < 40 ? 0 : at - 40;
  return "outputs part at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (want " +
         std::to_string(want.size()) + ")\n got: " + testing::PrintToString(got.substr(from, 80)) +
         "\nwant: " + testing::PrintToString(want.substr(from, 80));
}

TEST(Siglist, ListsEveryHeadAfterTheHeaderComment) {
  auto run = list_bytes(support::data_file("siglist/two_heads.c"));
  EXPECT_EQ(run.out,
            "int add(int a, int b)\r\n" + kBreak + "void show(char *s) /* print */\r\n" + kBreak + kBreak);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST(Siglist, FirstHeadWithoutCommentIsNotListedAndWarningsFollow) {
  auto run = list_bytes(support::data_file("siglist/unlisted_head.c"));
  EXPECT_EQ(run.out, kBreak + kBrackets + kParens);
  EXPECT_EQ(run.status, 0);  // unbalanced input is reported, not refused
}

// Standard output keeps the one usage line for every cause; standard error
// tells them apart.
TEST(Siglist, UsageMessageWhenThereIsNothingToOpen) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Row rows[] = {
      {"no argument", {}, "siglist: no file name given\n"},
      {"missing file", {"absent.c"}, "siglist: cannot open \"absent.c\": No such file or directory\n"},
      {"a directory", {"sub"}, "siglist: cannot open \"sub\": Is a directory\n"},
      {"a FIFO", {"fifo"}, "siglist: cannot open \"fifo\": Is a FIFO or a socket, not a file\n"},
      {"unreadable", {"secret.c"}, "siglist: cannot open \"secret.c\": Permission denied\n"},
      {"empty name", {""}, "siglist: cannot open \"\": No such file or directory\n"},
      {"an unknown option is a file name first",
       {"--frob"},
       "siglist: cannot open \"--frob\": No such file or directory; nor is it an option (see siglist "
       "--help)\n"},
      {"control bytes in a name are shown escaped",
       {"\x1b[2J\x7f.c"},
       "siglist: cannot open \"\\x1B[2J\\x7F.c\": No such file or directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::Sandbox box;
    box.write("sub/inner.c", "/**/int f(void) {}\r\n");
    ASSERT_EQ(mkfifo(box.file("fifo").c_str(), 0600), 0);
    box.write("secret.c", "/**/int f(void) {}\r\n");
    std::filesystem::permissions(box.file("secret.c"), std::filesystem::perms::none);
    support::RunOptions options;
    options.timeout_seconds = 10;
    auto run = box.run(kProgram, row.args, options);
    if (row.args == std::vector<std::string>{"secret.c"} && geteuid() == 0) {
      EXPECT_EQ(run.status, 0) << "root reads any file";
      continue;
    }
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, row.err);
  }
}

TEST(Siglist, EdgeCasesOfTheListingRules) {
  using namespace std::string_literals;  // for the row with a NUL byte
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Row rows[] = {
      {"empty file", "", kBreak},
      {"first head unlisted, later heads listed", "int f(void)\r\n{\r\n}\r\nint g(void)\r\n{\r\n}\r\n",
       "int g(void)\r\n" + kBreak + kBreak},
      {"parentheses alone do not arm", ")\r\nint f(void)\r\n{\r\n}\r\n", kBreak + kParens},
      {"include lines listed from the i", "/* x */\r\n#include <stdio.h>\r\n\r\nint main(void)\r\n{\r\n}\r\n",
       "include <stdio.h>\r\n\r\nint main(void)\r\n" + kBreak + kBreak},
      {"underscore does not start a head", "/**/_init(void)\r\n{\r\n}\r\n",
       "init(void)\r\n" + kBreak + kBreak},
      {"digits and high bytes do not start a head, but are echoed", "/**/9\xE9x\xE9(v)\r\n{}",
       "x\xE9(v)\r\n" + kBreak + kBreak},
      {"bytes pass through unchanged", "/**/a\0b\n{}"s, "a\0b\n"s + kBreak + kBreak},
      {"trailing top-level text echoed to the end", "int f(void)\r\n{\r\n}\r\nint tail;\r\n",
       "int tail;\r\n" + kBreak},
      {"brace in a string literal counts", "int f(void)\r\n{\r\n  printf(\"{\");\r\n}\r\n",
       kBreak + kBrackets},
      {"marks in a comment do not count", "/* { ( */\r\nint f(void)\r\n{\r\n}\r\n",
       "int f(void)\r\n" + kBreak + kBreak},
      {"brace in an echoed comment ends the echo", "/**/\r\nint f(void) /* has { inside */\r\n{\r\n}\r\n",
       "int f(void) /* has " + kBreak + kBreak},
      {"/*/ opens and closes", "/*/int f(void)\r\n{\r\n}\r\n", "int f(void)\r\n" + kBreak + kBreak},
      {"nested comments balance", "/* /* */ */int f(void)\r\n{\r\n}\r\n",
       "int f(void)\r\n" + kBreak + kBreak},
      {"nested comment left open", "/* /* */\r\nint f(void)\r\n{\r\n}\r\n", kBreak + kComments},
      {"stray */ arms, still counts braces, blocks heads", "*/f(x)\r\n{\r\n", kBreak + kBrackets + kComments},
      {"heads start again once the comment depth is back at 0", "*/x(a){}/*y(b){}", "y(b)" + kBreak + kBreak},
      {"stray } blocks heads until a { balances it", "}\r\nf(a)\r\n{ g(b) }\r\n",
       "g(b) }\r\n" + kBreak + kBrackets},
      {"Ctrl-Z ends the scan", "int f(void)\r\n{\r\n}\r\nint g(\x1A{{{((/*", "int g(" + kBreak + kParens},
      {"all three warnings, in order", "{(/*", kBreak + kBrackets + kParens + kComments},
      {"a brace depth of 65,536 is not 0", std::string(65536, '{') + "x", kBreak + kBrackets},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = list_bytes(row.input);
    EXPECT_EQ(run.out, row.expected);
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Siglist, SecondArgumentIsIgnored) {
  support::Sandbox box;
  box.write("prog.c", support::data_file("siglist/two_heads.c"));
  box.write("other.c", "/**/int other(void)\r\n{\r\n}\r\n");
  auto one = box.run(kProgram, {"prog.c"});
  auto two = box.run(kProgram, {"prog.c", "other.c"});
  auto missing = box.run(kProgram, {"prog.c", "absent.c"});
  EXPECT_EQ(two.out, one.out);
  EXPECT_EQ(missing.out, one.out);
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(missing.status, 0);
}

TEST(Siglist, NameIsMatchedWithoutRegardToCase) {
  support::Sandbox box;
  box.write("prog.c", support::data_file("siglist/two_heads.c"));
  auto run = box.run(kProgram, {"PROG.C"});
  EXPECT_EQ(run.out,
            "int add(int a, int b)\r\n" + kBreak + "void show(char *s) /* print */\r\n" + kBreak + kBreak);
  EXPECT_EQ(run.status, 0);
}

TEST(Siglist, BundledDemoListsItsDeclarationsAndHeads) {
  auto run = list_bytes(support::read_file(SIGLIST_DEMO_PATH));
  EXPECT_EQ(run.out, support::data_file("siglist/demo.out"));
  EXPECT_EQ(run.status, 0);
}

// A few megabytes of C-like text: function heads of every length (some far
// longer than one 512-byte block), bodies with nested braces, comments with
// marks in them, strings holding braces, stray marks and odd bytes.
std::string generated_source(size_t size) {
  std::mt19937 rng(20240611);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto word = [&]() {
    std::string w;
    for (uint32_t i = 0, n = 1 + pick(9); i < n; ++i)
      w += static_cast<char>("abcdefghijklmnopqrstuvwxyz_0"[pick(28)]);
    return w;
  };
  // No braces or '/' here: random ones would drift the depths away from 0
  // and end the listing. Those marks come in the balanced pieces below.
  const std::string noise = "()* \t\r\n;,=+-<>#\"'0123456789abcXYZ_\x80\xA9\xFF";
  bool brace_string_open = false;
  std::string s = "/* generated */\r\n";
  while (s.size() < size) {
    switch (pick(8)) {
      case 0:
      case 1:
      case 2: {  // a function: head, parameter list of any length, body
        s += "int " + word() + "(";
        for (uint32_t i = 0, n = pick(5) == 0 ? 40 + pick(200) : pick(4); i < n; ++i)
          s += "int " + word() + ", ";
        s += "void)\r\n{\r\n";
        for (uint32_t i = 0, n = pick(6); i < n; ++i)
          s += pick(3) == 0 ? "  if (" + word() + ") { " + word() + "(); }\r\n" : "  " + word() + " = 1;\r\n";
        s += "}\r\n";
        break;
      }
      case 3:  // a comment, sometimes with marks inside
        s += pick(2) == 0 ? "/* " + word() + " { ( } */\r\n" : "/* /* nested */ " + word() + " */\r\n";
        break;
      case 4:  // a top-level declaration
        s += "static int " + word() + ";\r\n";
        break;
      case 5:  // a string holding a brace, balanced by the next such string
        s += brace_string_open ? "char b[] = \"}\";\r\n" : "char a[] = \"{\";\r\n";
        brace_string_open = !brace_string_open;
        break;
      case 6:  // a run of noise bytes
        for (uint32_t i = 0, n = pick(64); i < n; ++i) s += noise[pick(static_cast<uint32_t>(noise.size()))];
        s += "\r\n";
        break;
      default:  // stray closers and odd comment marks
        s += pick(2) == 0 ? "}\r\n{\r\n" : "*/ /*/ /*\r\n";
        break;
    }
  }
  return s;
}

TEST(Siglist, LargeInputStreamsAcrossBlocksLikeTheModel) {
  std::string input = generated_source(3 << 20);
  input += "int last(\x1A{{{ /* ignored after Ctrl-Z";  // the stop far into the file
  const std::string want = support::model_listing(input);
  // Guard against a generator that lists nothing: many heads, one longer than a block.
  size_t heads = 0, longest = 0, at = 0;
  for (size_t next; (next = want.find(kBreak, at)) != std::string::npos; at = next + kBreak.size()) {
    heads += next > at ? 1 : 0;
    longest = std::max(longest, next - at);
  }
  ASSERT_GT(heads, 1000u);
  ASSERT_GT(longest, 1024u);

  auto run = list_bytes(input);
  EXPECT_EQ(first_difference(run.out, want), "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
