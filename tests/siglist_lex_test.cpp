// End-to-end tests of siglist's options and of its lexing mode (--lex): the
// built program runs in a fresh directory on a fixture written there, and its
// standard output and exit status are compared byte for byte. Over the real C
// files of ../shared/realc/ the --lex listing is held against Universal
// Ctags, when it is installed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "peers.h"
#include "support.h"

namespace {

using namespace std::string_literals;  // for rows with NUL bytes

const std::string kProgram = SIGLIST_PATH;
const std::string kBreak = "\r\n\r\n";  // ends each head, and the listing
const std::string kUsage = "File missing. Try SIGLIST <filename.ext> \r\n";
const std::string kVersion = "siglist (vorn-tools) "s + SIGLIST_EXPECTED_VERSION + "\r\n";
const std::string kHelp =
    "Usage: siglist [--lex] FILE\r\n"
    "       siglist --help | --version\r\n"
    "Lists the function heads of the C source FILE: the text at the top level in\r\n"
    "front of each opening brace, then warns about braces, parentheses and comments\r\n"
    "that do not balance.\r\n"
    "\r\n"
    "  --lex      read FILE as a C compiler does: strings, character constants,\r\n"
    "             comments and preprocessor lines hold no marks, preprocessor lines\r\n"
    "             are listed whole, and each warning names a line\r\n"
    "  --help     show this text and exit\r\n"
    "  --version  show the version and exit\r\n"
    "An option counts only as the first word; further words are ignored.\r\n"
    "\r\n"
    "Exit status: 0 the file was scanned (unbalanced marks are only warnings),\r\n"
    "1 no file name, or the file cannot be opened.\r\n";

std::string brackets(int line) { return "Unbalanced brackets (line " + std::to_string(line) + ")\r\n"; }
std::string parens(int line) { return "Unbalanced parenthesis (line " + std::to_string(line) + ")\r\n"; }
std::string comments(int line) { return "Unbalanced comments (line " + std::to_string(line) + ")\r\n"; }

support::RunOptions in_dir(const support::TempDir& dir, int timeout_seconds = 0) {
  support::RunOptions options;
  options.cwd = dir.path();
  options.timeout_seconds = timeout_seconds;
  return options;
}

support::RunResult lex_bytes(const std::string& bytes, int timeout_seconds = 0) {
  support::TempDir dir;
  support::write_file(dir.file("prog.c"), bytes);
  return support::run(kProgram, {"--lex", "prog.c"}, in_dir(dir, timeout_seconds));
}

// The names in a directory, sorted, to show that a run left it as it was.
std::vector<std::string> names_in(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SiglistOptions, OnlyAnExactFirstWordIsAnOption) {
  const std::string file_c = "/* x */\r\n#include <a.h>\r\nint f(void)\r\n{\r\n}\r\n";
  const std::string default_listing = "include <a.h>\r\nint f(void)\r\n" + kBreak + kBreak;
  const std::string lex_listing = "#include <a.h>\r\nint f(void)\r\n" + kBreak + kBreak;
  const std::string named_file = "/**/int named(void) {}";  // the body of every file named like an option
  const std::string named_listing = "int named(void) " + kBreak + kBreak;
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const Row rows[] = {
      {.name = "help", .args = {"--help"}, .out = kHelp, .status = 0},
      {.name = "version", .args = {"--version"}, .out = kVersion, .status = 0},
      {.name = "help before a file", .args = {"--help", "prog.c"}, .out = kHelp, .status = 0},
      {.name = "help after a file is ignored",
       .args = {"prog.c", "--help"},
       .out = default_listing,
       .status = 0},
      {.name = "lex after a file is ignored",
       .args = {"prog.c", "--lex"},
       .out = default_listing,
       .status = 0},
      {.name = "lex", .args = {"--lex", "prog.c"}, .out = lex_listing, .status = 0},
      {.name = "lex matches the name without regard to case",
       .args = {"--lex", "PROG.C"},
       .out = lex_listing,
       .status = 0},
      {.name = "lex ignores further words",
       .args = {"--lex", "prog.c", "absent.c"},
       .out = lex_listing,
       .status = 0},
      {.name = "lex without a file", .args = {"--lex"}, .out = kUsage, .status = 1},
      {.name = "lex on a missing file", .args = {"--lex", "absent.c"}, .out = kUsage, .status = 1},
      {.name = "lex on a directory", .args = {"--lex", "sub"}, .out = kUsage, .status = 1},
      {.name = "lex then a file named --help",
       .args = {"--lex", "--help"},
       .out = named_listing,
       .status = 0},
      {.name = "a file named --help by its path", .args = {"./--help"}, .out = named_listing, .status = 0},
      {.name = "upper case is no option but a name, matched without regard to case",
       .args = {"--HELP"},
       .out = named_listing,
       .status = 0},
      {.name = "a file named -", .args = {"-"}, .out = named_listing, .status = 0},
      {.name = "a file whose name begins with -", .args = {"-x.c"}, .out = named_listing, .status = 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::TempDir dir;
    support::write_file(dir.file("prog.c"), file_c);
    support::write_file(dir.file("sub/inner.c"), file_c);
    for (const char* name : {"--help", "-", "-x.c"}) support::write_file(dir.file(name), named_file);
    const std::vector<std::string> before = names_in(dir.path());
    auto run = support::run(kProgram, row.args, in_dir(dir));
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(names_in(dir.path()), before);
  }
}

// --help and --version open no file: a FIFO of that name with no writer
// would hold an open of it for ever.
TEST(SiglistOptions, HelpAndVersionTouchNoFile) {
  for (const auto& [word, text] : {std::pair{"--help", kHelp}, std::pair{"--version", kVersion}}) {
    SCOPED_TRACE(word);
    support::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file(word).c_str(), 0600), 0);
    auto run = support::run(kProgram, {word}, in_dir(dir, 10));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, text);
    EXPECT_EQ(run.status, 0);
  }
}

TEST(SiglistLex, EachRuleOfTheLexingMode) {
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Row rows[] = {
      {.name = "empty file", .input = "", .expected = kBreak},
      {.name = "the first head is listed",
       .input = "int f(void)\n{\n}\n",
       .expected = "int f(void)\n" + kBreak + kBreak},
      {.name = "CR LF lines",
       .input = "#include <a.h>\r\nint f(void)\r\n{\r\n}\r\n",
       .expected = "#include <a.h>\r\nint f(void)\r\n" + kBreak + kBreak},
      {.name = "underscore starts a head",
       .input = "_init(void) {}\n",
       .expected = "_init(void) " + kBreak + kBreak},
      {.name = "digits and high bytes do not start a head, but are echoed",
       .input = "9\xE9x\xE9(v)\n{}",
       .expected = "x\xE9(v)\n" + kBreak + kBreak},
      {.name = "bytes pass through unchanged",
       .input = "a\0b\xFF\n{}"s,
       .expected = "a\0b\xFF\n"s + kBreak + kBreak},
      {.name = "trailing top-level text echoed to the end",
       .input = "int f(void) {}\nint tail;\n",
       .expected = "int f(void) " + kBreak + "int tail;\n" + kBreak},
      // Literals.
      {.name = "brace in a string literal",
       .input = "int f(void) {\n  puts(\"{\");\n}\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "escaped quote in a string",
       .input = "int f(void) { s = \"\\\"{\"; }\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "quote and comment marks in a string",
       .input = "char *s = \"'{/*//\";\nint g(void) {}\n",
       .expected = "char *s = \"'{/*//\";\nint g(void) " + kBreak + kBreak},
      {.name = "character constants",
       .input = "int f(int c) { return c == '{' || c == '\\'' || c == '\"'; }\n"
                "int g(void) {}\n",
       .expected = "int f(int c) " + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "backslash-newline inside a string",
       .input = "char *s = \"a\\\n{\";\nint g(void) {}\n",
       .expected = "char *s = \"a\\\n{\";\nint g(void) " + kBreak + kBreak},
      {.name = "backslash-CR-LF inside a character constant",
       .input = "int c = '\\\r\n{';\r\nint g(void) {}\r\n",
       .expected = "int c = '\\\r\n{';\r\nint g(void) " + kBreak + kBreak},
      {.name = "an unterminated string ends at its line's end",
       .input = "char *s = \"{;\nint g(void) {}\n",
       .expected = "char *s = \"{;\nint g(void) " + kBreak + kBreak},
      {.name = "an unterminated character constant ends at its line's end",
       .input = "int f(void) { c = '{; }\n}\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "int g(void) " + kBreak + kBreak},
      // Comments.
      {.name = "line comment",
       .input = "int f(void) { // }\n}\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "line comment continued by a backslash",
       .input = "int f(void) { // a \\\n } still the comment\n}\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "block comments do not nest",
       .input = "/* /* */ int f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "/*/ only opens",
       .input = "/*/ int f(void) {} */ int g(void) {}\n",
       .expected = "int g(void) " + kBreak + kBreak},
      {.name = "*/ in code is no mark",
       .input = "int f(void) { return a */ b; }\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "a comment in a head is echoed, its brace ignored",
       .input = "int f(void) /* { */\n{\n}\n",
       .expected = "int f(void) /* { */\n" + kBreak + kBreak},
      {.name = "a division is no comment",
       .input = "int a = 4 / 2; int f(void) {}\n",
       .expected = "int a = 4 / 2; int f(void) " + kBreak + kBreak},
      // Preprocessor lines.
      {.name = "a directive is listed with its #",
       .input = "#include <stdio.h>\nint main(void)\n{\n}\n",
       .expected = "#include <stdio.h>\nint main(void)\n" + kBreak + kBreak},
      {.name = "blanks and a comment may stand before the #",
       .input = "  /* c */ # define X {\nint f(void) {}\n",
       .expected = "# define X {\nint f(void) " + kBreak + kBreak},
      {.name = "a comment over lines keeps the line start",
       .input = "/* a\n b */ #define X {\nint f(void) {}\n",
       .expected = "#define X {\nint f(void) " + kBreak + kBreak},
      {.name = "continued directive lines hold no marks",
       .input = "#define OPEN {\\\n  (\nint f(void) {}\n",
       .expected = "#define OPEN {\\\n  (\nint f(void) " + kBreak + kBreak},
      {.name = "backslash-CR-LF continues a directive",
       .input = "#define OPEN \\\r\n{\r\nint f(void) {}\r\n",
       .expected = "#define OPEN \\\r\n{\r\nint f(void) " + kBreak + kBreak},
      {.name = "a comment in a directive may span lines",
       .input = "#define X /* {\n } */ {\nint f(void) {}\n",
       .expected = "#define X /* {\n } */ {\nint f(void) " + kBreak + kBreak},
      {.name = "a line comment ends the directive",
       .input = "#define X 1 // {\n{}\n",
       .expected = "#define X 1 // {\n" + kBreak + kBreak},
      {.name = "a comment mark in a directive's string",
       .input = "#define S \"/*\"\nint f(void) {}\n",
       .expected = "#define S \"/*\"\nint f(void) " + kBreak + kBreak},
      {.name = "an apostrophe in a directive ends with its line",
       .input = "#error don't {\nint f(void) {}\n",
       .expected = "#error don't {\nint f(void) " + kBreak + kBreak},
      {.name = "a # inside a line is no directive",
       .input = "int f(void) # {\n}\n",
       .expected = "int f(void) # " + kBreak + kBreak},
      {.name = "a # behind a backslash-newline is no directive",
       .input = "x \\\n#{\n}\n",
       .expected = "x \\\n#" + kBreak + kBreak},
      {.name = "a # behind a division is no directive",
       .input = "int f(void)\n/ #{\n}\n",
       .expected = "int f(void)\n/ #" + kBreak + kBreak},
      {.name = "a # right behind a slash is no directive",
       .input = "int f(void) /#{\n}\n",
       .expected = "int f(void) /#" + kBreak + kBreak},
      {.name = "a backslash-newline keeps the line start",
       .input = "\\\n#define X {\nint f(void) {}\n",
       .expected = "#define X {\nint f(void) " + kBreak + kBreak},
      {.name = "a directive in a body is not listed and holds no marks",
       .input = "int f(void)\n{\n#define B }\n}\nint g(void) {}\n",
       .expected = "int f(void)\n" + kBreak + "int g(void) " + kBreak + kBreak},
      // Balance and the lines the warnings name.
      {.name = "a stray closing brace is passed over",
       .input = "}\nint f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak + brackets(1)},
      {.name = "heads still listed behind stray closing braces",
       .input = "}\n}\nint f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak + brackets(1)},
      {.name = "the first stray closing brace is named",
       .input = "int f(void) {}\n}\n\n}\n",
       .expected = "int f(void) " + kBreak + kBreak + brackets(2)},
      {.name = "the innermost unclosed brace is named",
       .input = "int f(void) {\n  if (a) {\n  }\n  {\n",
       .expected = "int f(void) " + kBreak + kBreak + brackets(4)},
      {.name = "a stray closer is named before an unclosed opener",
       .input = "{\n}\n}\n{\n",
       .expected = kBreak + brackets(3)},
      {.name = "an unclosed parenthesis",
       .input = "int f(void) { g(a, (b); }\n",
       .expected = "int f(void) " + kBreak + kBreak + parens(1)},
      {.name = "a stray closing parenthesis",
       .input = "int f(void) {}\n)\n",
       .expected = "int f(void) " + kBreak + kBreak + parens(2)},
      {.name = "a block comment left open",
       .input = "int f(void) {}\n/* never\nclosed {",
       .expected = "int f(void) " + kBreak + kBreak + comments(2)},
      {.name = "all three warnings, in order",
       .input = "{(\n/*",
       .expected = kBreak + brackets(1) + parens(1) + comments(2)},
      {.name = "lines count in literals, comments and directives",
       .input = "/* 1\n2 */ \"3\\\n4\"\n// 5\\\n6\n#define A \\\n8\n{",
       .expected = "#define A \\\n8\n" + kBreak + kBreak + brackets(8)},
      {.name = "63 levels opened inside: the innermost line still known",
       .input = "{\n{\n" + std::string(63, '{') + std::string(63, '}') + "\n",
       .expected = kBreak + brackets(2)},
      {.name = "64 levels opened inside: the outermost line instead",
       .input = "{\n{\n" + std::string(64, '{') + std::string(64, '}') + "\n",
       .expected = kBreak + brackets(1)},
      {.name = "depths are 32 bits wide",
       .input = std::string(65536, '{') + "x",
       .expected = kBreak + brackets(1)},
      // Ends of the input.
      {.name = "Ctrl-Z ends the input",
       .input = "int f(void) {}\n\x1A{{{(/*",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "Ctrl-Z in a comment", .input = "/* \x1A */ int f(void) {}", .expected = kBreak + comments(1)},
      {.name = "the end inside a directive", .input = "#define X \\", .expected = "#define X \\" + kBreak},
      {.name = "the end inside a string", .input = "char *s = \"{", .expected = "char *s = \"{" + kBreak},
      {.name = "the end after a slash", .input = "int a = 1 /", .expected = "int a = 1 /" + kBreak},
      {.name = "the end after a star in a comment", .input = "/* *", .expected = kBreak + comments(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = lex_bytes(row.input);
    EXPECT_EQ(run.out, row.expected);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
}

// The README's example: the same file in both modes.
TEST(SiglistLex, ReadmeExampleInBothModes) {
  support::TempDir dir;
  support::write_file(dir.file("menu.c"), support::data_file("siglist/lex_example.c"));
  auto plain = support::run(kProgram, {"menu.c"}, in_dir(dir));
  auto lex = support::run(kProgram, {"--lex", "menu.c"}, in_dir(dir));
  EXPECT_EQ(plain.out, support::data_file("siglist/lex_example.default.out"));
  EXPECT_EQ(lex.out, support::data_file("siglist/lex_example.lex.out"));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(lex.status, 0);
}

// Any bytes at all end with the closing break and at most the three
// warnings, in order, with status 0 and in good time.
TEST(SiglistLex, BadInputEndsWithTheWarnings) {
  std::mt19937 rng(20261222);
  const std::string pieces[] = {"{",  "}",    "(",  ")", "/*", "*/",   "//",  "\"", "'",
                                "\\", "\\\n", "\n", "#", "\r", "\x1A", "\0"s, "x",  " "};
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::string input;
    const size_t size = round < 12 ? 40000 : 400;
    while (input.size() < size) {
      if (round % 2 == 0) {
        input += static_cast<char>(rng() & 0xFF);  // binary
      } else {
        input += pieces[rng() % std::size(pieces)];  // C marks in any order
      }
    }
    auto run = lex_bytes(input, 20);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    const size_t end = run.out.rfind(kBreak);
    ASSERT_NE(end, std::string::npos);
    std::string tail = run.out.substr(end + kBreak.size());
    for (const char* word : {"brackets", "parenthesis", "comments"}) {
      const std::string head = "Unbalanced "s + word + " (line ";
      if (tail.compare(0, head.size(), head) != 0) continue;
      const size_t close = tail.find(")\r\n");
      ASSERT_NE(close, std::string::npos);
      const std::string number = tail.substr(head.size(), close - head.size());
      EXPECT_FALSE(number.empty() || number.find_first_not_of("0123456789") != std::string::npos) << tail;
      tail = tail.substr(close + 3);
    }
    EXPECT_EQ(tail, "") << "the listing must end with the break and the warnings";
  }
}

// --- Over real C, against Universal Ctags --------------------------------

void collect_c_files(const std::string& dir, std::vector<std::string>& files) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (entry->d_type == DT_DIR) {
      collect_c_files(path, files);
    } else if (name.size() > 2 && name.compare(name.size() - 2, 2, ".c") == 0) {
      files.push_back(path);
    }
  }
  closedir(d);
  std::sort(files.begin(), files.end());
}

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A head defines `name` when it holds the name (written alone, or in
// parentheses as in "int (lua_gettop) (lua_State *L)"), its parameter list,
// and then no ';' or ',': that would make it a declaration that a listed
// prototype shows, not the definition. Old-style parameter declarations
// may follow the list.
bool head_defines(const std::string& head, const std::string& name) {
  for (size_t at = head.find(name); at != std::string::npos; at = head.find(name, at + 1)) {
    if (at > 0 && is_identifier_byte(head[at - 1])) continue;
    size_t i = at + name.size();
    auto blanks = [&] {
      while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
    };
    blanks();
    if (i < head.size() && head[i] == ')') ++i, blanks();
    if (i >= head.size() || head[i] != '(') continue;
    int depth = 0;
    do {
      depth += head[i] == '(' ? 1 : head[i] == ')' ? -1 : 0;
      ++i;
    } while (i < head.size() && depth > 0);
    blanks();
    if (i == head.size() || (head[i] != ';' && head[i] != ',')) return true;
  }
  return false;
}

TEST(SiglistLex, ListsEveryFunctionCtagsFindsInRealC) {
  const std::string realc = SIGLIST_REALC_DIR;
  std::vector<std::string> files;
  collect_c_files(realc, files);
  const std::string ctags = support::find_program("ctags");
  const bool universal =
      !ctags.empty() && support::run(ctags, {"--version"}).out.find("Universal Ctags") != std::string::npos;
  VORN_NEED_PEER(universal, "Universal Ctags", "package universal-ctags");
  VORN_NEED_PEER(!files.empty(), realc, "the real C files beside the repository");
  // Functions whose heads a lexer cannot see as the compiler does. In
  // _tr_flush_block, "#ifdef FORCE_STORED" and its "#else" each open the
  // same block with a '{' of their own, so the braces stay one too deep from
  // there to the end of trees.c and the one function behind it is not at
  // the top level.
  const std::set<std::string> exceptions = {"zlib/trees.c _tr_tally"};
  std::set<std::string> missed;
  size_t found = 0;
  for (const std::string& file : files) {
    auto tags = support::run(ctags, {"-x", "--c-kinds=f", file});
    ASSERT_EQ(tags.status, 0) << file;
    support::RunOptions options;
    options.timeout_seconds = 30;
    auto listing = support::run(kProgram, {"--lex", file}, options);
    ASSERT_EQ(listing.status, 0) << file;
    std::vector<std::string> heads;
    for (size_t at = 0, next; (next = listing.out.find(kBreak, at)) != std::string::npos;
         at = next + kBreak.size()) {
      heads.push_back(listing.out.substr(at, next - at));
    }
    std::istringstream lines(tags.out);
    for (std::string line; std::getline(lines, line);) {
      const std::string name = line.substr(0, line.find(' '));
      if (name.empty()) continue;
      ++found;
      if (std::none_of(heads.begin(), heads.end(),
                       [&](const std::string& h) { return head_defines(h, name); })) {
        missed.insert(file.substr(realc.size() + 1) + " " + name);
      }
    }
  }
  EXPECT_GT(found, 1000u) << "ctags should find the functions of two code bases";
  EXPECT_EQ(missed, exceptions) << found << " functions found by ctags over " << files.size() << " files";
  RecordProperty("functions", static_cast<int>(found));
  RecordProperty("missed", static_cast<int>(missed.size()));
}

}  // namespace
