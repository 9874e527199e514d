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
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "peers.h"
#include "support.h"

namespace {

using namespace std::string_literals;  // for rows with NUL bytes

// Runs the built siglist program on small C sources written into throwaway directories and
// compares standard output, standard error and exit status with what each case expects. Most tests
// are tables: a local Row holds the input or the words of the command line beside the expected
// results, and a loop gives each row a directory and a run of its own, so no row depends on the
// one before. The constants and warning helpers at the top build the expected texts, and lex_bytes
// runs the plain --lex cases. The last tests go over real C sources and take their expectations
// from other programs instead: ctags for the function names and gcc for whether the prototypes
// compile.
const std::string kProgram = SIGLIST_PATH;
// A listing with one head therefore ends in this break twice: "int f(void) {}" gives "int f(void)
// ", the break of that head, and the break of the listing. An empty file gives it once. The real C
// test splits listings at it again to get the heads back.
const std::string kBreak = "\r\n\r\n";  // ends each head, and the listing
const std::string kUsage = "File missing. Try SIGLIST <filename.ext> \r\n";
// The s suffix makes the first piece a std::string, so that + joins the texts. With a plain
// literal there and a literal behind the macro, the line would add two pointers and not compile.
const std::string kVersion = "siglist (vorn-tools) "s + SIGLIST_EXPECTED_VERSION + "\r\n";
// Besides being the expected output of --help, this text is parsed:
// HelpAndManualNameTheCodesStatuses collects the status digits from "Exit status:" to the end. A
// status there has to be one digit with a blank behind it and no letter or digit in front, and no
// other digit in that paragraph may stand alone like that.
const std::string kHelp =
    "Usage: siglist FILE\r\n"
    "       siglist --lex [--] FILE...\r\n"
    "       siglist --proto [--extern] [--line] [--] FILE...\r\n"
    "       siglist --help | --version\r\n"
    "Lists the function heads of the C source FILE: the text at the top level in\r\n"
    "front of each opening brace, then warns about braces, parentheses and comments\r\n"
    "that do not balance.\r\n"
    "\r\n"
    "  --lex      read each FILE as a C compiler does: strings, character constants,\r\n"
    "             comments and preprocessor lines hold no marks, conditional code\r\n"
    "             counts once, and warnings go to standard error as FILE:LINE:\r\n"
    "  --proto    as --lex, but write one prototype for each function definition,\r\n"
    "             ready for a header (LF line ends)\r\n"
    "  --extern   with --proto: leave out the static functions\r\n"
    "  --line     with --proto: FILE:LINE: in front of each prototype\r\n"
    "  --         ends the options: every word behind it is a file name\r\n"
    "  --help     show this text and exit\r\n"
    "  --version  show the version and exit\r\n"
    "Without --lex or --proto only the first word is read; an option counts only\r\n"
    "as the first word, and further words are ignored.\r\n"
    "\r\n"
    "Exit status: 0 every file was scanned (unbalanced marks are only warnings),\r\n"
    "1 no file name, or a file cannot be opened, 2 a read of a file failed\r\n"
    "(the listing up to it stands); of many files, the worst.\r\n";
// Goes to standard error behind a line that says what was wrong, and has LF line ends, unlike the
// help text with its CR LF.
const std::string kModesUsage =
    "usage: siglist --lex [--] FILE...\n"
    "       siglist --proto [--extern] [--line] [--] FILE...\n";

// Zero or a negative count gives an empty string. The tables use it to build inputs that step just
// over a limit, such as 64 nested groups with one more inside.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The warnings of the lexing modes, on standard error.
std::string warning(int line, const std::string& text, const std::string& file = "prog.c") {
  return file + ":" + std::to_string(line) + ": warning: " + text + "\n";
}
std::string brackets(int line) { return warning(line, "unbalanced brackets: this '{' is never closed"); }
std::string stray_brace(int line) {
  return warning(line, "unbalanced brackets: this '}' has nothing to close");
}
std::string parens(int line) { return warning(line, "unbalanced parenthesis: this '(' is never closed"); }
std::string stray_paren(int line) {
  return warning(line, "unbalanced parenthesis: this ')' has nothing to close");
}
std::string comments(int line) { return warning(line, "unbalanced comments: this comment is never closed"); }
std::string branches_differ(int line) {
  return warning(line,
                 "the branches of this conditional group leave different depths of braces or parentheses; "
                 "the first one counts");
}
// The line is where the group was opened. At the end of the input this warning follows those about
// unclosed braces, so a row that expects both adds the strings in that order.
std::string no_endif(int line) { return warning(line, "this conditional group has no #endif"); }

// Runs siglist --lex on the given bytes, stored as prog.c in a fresh directory.
support::RunResult lex_bytes(const std::string& bytes, int timeout_seconds = 0) {
  // The sandbox lives until the return, so the file is there for the whole run, and the result is
  // handed back by value. The input is a std::string and may hold NUL bytes.
  support::Sandbox box;
  box.write("prog.c", bytes);
  support::RunOptions options;
  options.timeout_seconds = timeout_seconds;
  return box.run(kProgram, {"--lex", "prog.c"}, options);
}

// The names in a directory, sorted, to show that a run left it as it was.
std::vector<std::string> names_in(const std::string& path) {
  // The entries "." and ".." are kept. That does no harm, since the list is only compared with
  // another one taken from the same directory.
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
  }
  // readdir gives the names in no promised order, so two readings of an unchanged directory can be
  // compared only once they are sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// Three fixtures are named like options and hold one function called named, so the output shows
// how a word was taken. "--help" prints the help although a file of that name exists, while
// "./--help", or "--help" behind "--lex --", lists the file.
TEST(SiglistOptions, OnlyAnExactFirstWordIsAnOption) {
  const std::string file_c = "/* x */\r\n#include <a.h>\r\nint f(void)\r\n{\r\n}\r\n";
  // The default mode lists the include line without its '#', and --lex lists it with it. The same
  // prog.c thus shows which mode ran, which is how the rows with an option behind the file name
  // prove that it was ignored.
  const std::string default_listing = "include <a.h>\r\nint f(void)\r\n" + kBreak + kBreak;
  const std::string lex_listing = "#include <a.h>\r\nint f(void)\r\n" + kBreak + kBreak;
  // The empty comment in front does not reach the listing in either mode. The head ends with the
  // blank before the brace, which is why named_listing has a blank in front of its first break.
  const std::string named_file = "/**/int named(void) {}";  // the body of every file named like an option
  const std::string named_listing = "int named(void) " + kBreak + kBreak;
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    // Rows that leave this out demand an empty standard error, so an unexpected message fails them
    // too.
    std::string err = "";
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
      {.name = "lex without a file",
       .args = {"--lex"},
       .out = "",
       .err = "siglist: no file name given\n" + kModesUsage,
       .status = 1},
      {.name = "lex on a missing file",
       .args = {"--lex", "absent.c"},
       .out = "",
       .err = "siglist: cannot open \"absent.c\": No such file or directory\n",
       .status = 1},
      {.name = "lex on a directory",
       .args = {"--lex", "sub"},
       .out = "",
       .err = "siglist: cannot open \"sub\": Is a directory\n",
       .status = 1},
      {.name = "lex then a file named --help, after --",
       .args = {"--lex", "--", "--help"},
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
    support::Sandbox box;
    box.write("prog.c", file_c);
    box.write("sub/inner.c", file_c);
    // These are written for every row, the plain --help and --version ones included, so that an
    // option is seen to win over a file of the same name.
    for (const char* name : {"--help", "-", "-x.c"}) box.write(name, named_file);
    // Taken after the fixtures are written and before the program runs. Taken any earlier, the
    // fixtures themselves would count as a change.
    const std::vector<std::string> before = names_in(box.path());
    auto run = box.run(kProgram, row.args);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(names_in(box.path()), before);
  }
}

// The exit statuses the code can end with are the ones --help and siglist(1)
// name, no more and no fewer.
TEST(SiglistOptions, HelpAndManualNameTheCodesStatuses) {
  // Built from the program's own constants, so renumbering one fails the test until help and
  // manual follow. The list is kept by hand: a further status in the code has to be added here as
  // well.
  const std::set<int> code = {kListerDone, kListerBadUsage, kListerReadFailed};
  std::set<int> help;
  const std::string text = kHelp.substr(kHelp.find("Exit status:"));
  // Stops one byte before the end because the test below looks at the byte behind the current one.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    // A digit counts only when no letter or digit stands in front of it and a blank follows. "1 no
    // file name" at a line's start gives 1. In "12 " neither digit would count: the 1 has a 2
    // behind it, and the 2 has a 1 in front.
    const bool alone =
        (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))) && text[i + 1] == ' ';
    if (std::isdigit(static_cast<unsigned char>(text[i])) && alone) help.insert(text[i] - '0');
  }
  std::set<int> manual;
  const std::string page = support::read_file(SIGLIST_MAN_PAGE);
  const size_t from = page.find(".SH EXIT STATUS");
  ASSERT_NE(from, std::string::npos);
  // Cuts the page down to this one section. The search for the next ".SH" starts one byte on, or
  // it would find this section's own heading. If this is the last section the search gives npos,
  // the length becomes huge, and substr stops at the end of the page.
  std::istringstream lines(page.substr(from, page.find(".SH", from + 1) - from));
  for (std::string line; std::getline(lines, line);) {
    // A status stands on a line of exactly four bytes, such as ".B 1", whose last byte is the
    // digit. The length test keeps out longer bold lines. A four-byte line with another character
    // last would enter the set as a wrong number and fail the comparison.
    if (line.size() == 4 && line.compare(0, 3, ".B ") == 0) manual.insert(line[3] - '0');
  }
  EXPECT_EQ(help, code);
  EXPECT_EQ(manual, code);
  // Ties the constant parsed above to the program. Without this the test would only compare the
  // manual with a text of its own.
  EXPECT_EQ(support::run(kProgram, {"--help"}).out, kHelp);
}

// --help and --version open no file: a FIFO of that name with no writer
// would hold an open of it for ever.
TEST(SiglistOptions, HelpAndVersionTouchNoFile) {
  for (const auto& [word, text] : {std::pair{"--help", kHelp}, std::pair{"--version", kVersion}}) {
    SCOPED_TRACE(word);
    support::Sandbox box;
    // The FIFO has to exist in the directory the program runs in, under the very word passed to
    // it. If it cannot be made, the run would prove nothing, so the test stops here.
    ASSERT_EQ(mkfifo(box.file(word).c_str(), 0600), 0);
    support::RunOptions options;
    // Turns an open that hangs on the FIFO into a failed check after ten seconds, where the suite
    // would otherwise wait without end.
    options.timeout_seconds = 10;
    auto run = box.run(kProgram, {word}, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, text);
    EXPECT_EQ(run.status, 0);
  }
}

// In an expected text a head runs up to the byte in front of its '{', blanks and newlines
// included, and then comes a break. The body and the line end right behind its '}' are left out.
// So "int f(void) {}", newline, "int tail;", newline gives "int f(void) ", break, "int tail;",
// newline, break.
TEST(SiglistLex, EachRuleOfTheLexingMode) {
  struct Row {
    const char* name;
    // A std::string and not a char pointer, because some inputs hold NUL bytes. Such rows write
    // their literals with the s suffix, which keeps the bytes behind the NUL.
    std::string input;
    std::string expected;
    std::string err = "";  // the warnings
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
      {.name = "an unterminated character constant, a quote on the next line",
       .input = "char c = '{;\nint g(void) { return 'x'; }\n",
       .expected = "char c = '{;\nint g(void) " + kBreak + kBreak},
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
      {.name = "a # behind a bracket first on its line is no directive",
       .input = "(#{\n)}\nint f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak},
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
       .expected = "int f(void) " + kBreak + kBreak,
       .err = stray_brace(1)},
      {.name = "heads still listed behind stray closing braces",
       .input = "}\n}\nint f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = stray_brace(1)},
      {.name = "the first stray closing brace is named",
       .input = "int f(void) {}\n}\n\n}\n",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = stray_brace(2)},
      {.name = "the innermost unclosed brace is named",
       .input = "int f(void) {\n  if (a) {\n  }\n  {\n",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = brackets(4)},
      {.name = "a stray closer is named before an unclosed opener",
       .input = "{\n}\n}\n{\n",
       .expected = kBreak,
       .err = stray_brace(3)},
      {.name = "an unclosed parenthesis",
       .input = "int f(void) { g(a, (b); }\n",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = parens(1)},
      {.name = "a stray closing parenthesis",
       .input = "int f(void) {}\n)\n",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = stray_paren(2)},
      {.name = "a block comment left open",
       .input = "int f(void) {}\n/* never\nclosed {",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = comments(2)},
      {.name = "all three warnings, in order",
       .input = "{(\n/*",
       .expected = kBreak,
       .err = brackets(1) + parens(1) + comments(2)},
      {.name = "lines count in literals, comments and directives",
       .input = "/* 1\n2 */ \"3\\\n4\"\n// 5\\\n6\n#define A \\\n8\n{",
       .expected = "#define A \\\n8\n" + kBreak + kBreak,
       .err = brackets(8)},
      {.name = "63 levels opened inside: the innermost line still known",
       .input = "{\n{\n" + std::string(63, '{') + std::string(63, '}') + "\n",
       .expected = kBreak,
       .err = brackets(2)},
      {.name = "64 levels opened inside: the outermost line instead",
       .input = "{\n{\n" + std::string(64, '{') + std::string(64, '}') + "\n",
       .expected = kBreak,
       .err = brackets(1)},
      {.name = "depths are 32 bits wide",
       .input = std::string(65536, '{') + "x",
       .expected = kBreak,
       .err = brackets(1)},
      // Ends of the input.
      {.name = "Ctrl-Z ends the input",
       .input = "int f(void) {}\n\x1A{{{(/*",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "Ctrl-Z in a comment",
       .input = "/* \x1A */ int f(void) {}",
       .expected = kBreak,
       .err = comments(1)},
      {.name = "the end inside a directive", .input = "#define X \\", .expected = "#define X \\" + kBreak},
      {.name = "the end inside a string", .input = "char *s = \"{", .expected = "char *s = \"{" + kBreak},
      {.name = "the end after a slash", .input = "int a = 1 /", .expected = "int a = 1 /" + kBreak},
      {.name = "the end after a star in a comment", .input = "/* *", .expected = kBreak, .err = comments(1)},
      // A comment's '*' is read with the byte behind it: across the end of a read too.
      {.name = "a */ split between two reads of 512 bytes",
       .input = "/*" + std::string(509, 'c') + "*/ int f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "a star last in a read and no end behind it",
       .input = "/*" + std::string(509, 'c') + "*x */ int f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "a /* split between two reads of 512 bytes",
       .input = "int x;" + std::string(505, ' ') + "/* { */ int f(void) {}\n",
       .expected = "int x;" + std::string(505, ' ') + "/* { */ int f(void) " + kBreak + kBreak},
      // The last read is short: what stands behind it in the buffer is an older read's.
      {.name = "a '/' last in the input, a '*' behind it from the read before",
       .input = "int b;/*" + std::string(501, ' ') + "*/\nx = a /",
       .expected = "int b;/*" + std::string(501, ' ') + "*/\nx = a /" + kBreak},
      {.name = "a '*' last in a comment at the input's end, a '/' behind it from the read before",
       .input = "int b;/*" + std::string(501, ' ') + "*/\n/* x *",
       .expected = "int b;/*" + std::string(501, ' ') + "*/\n/* x *" + kBreak,
       .err = comments(2)},
      // A literal whole in a read is passed in one piece; one that is not, a byte at a time.
      {.name = "a backslash last in a read inside a string",
       .input = "char *s =" + std::string(499, ' ') + "\"ab\\\"{\";\nint g(void) {}\n",
       .expected = "char *s =" + std::string(499, ' ') + "\"ab\\\"{\";\nint g(void) " + kBreak + kBreak},
      {.name = "Ctrl-Z inside a string ends the input",
       .input = "int f(void) { s = \"a\x1A\"; }\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = brackets(1)},
      {.name = "Ctrl-Z behind a backslash in a string ends the input",
       .input = "int f(void) { s = \"a\\\x1A\"; }\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = brackets(1)},
      {.name = "a # behind a string first on its line is no directive",
       .input = "\"x\" #{\n}\nint f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "stars before the end of a comment",
       .input = "/** a ***/ int f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak},
  };
  // The status is 0 for every row, those with unbalanced marks too, since they are only warnings.
  // EXPECT and not ASSERT lets the remaining rows run after one fails, and the trace puts the
  // row's name in the message.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = lex_bytes(row.input);
    EXPECT_EQ(run.out, row.expected);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, row.err);
  }
}

// A backslash-newline splices two lines before anything else is read, so it
// may stand inside a comment mark, a directive's name or a literal, as a C
// compiler reads it (gcc -E agrees with each row).
TEST(SiglistLex, BackslashNewlineSplicesWhereverACompilerReadsThem) {
  // Same layout as the table above, but each row has a backslash-newline or something that
  // resembles one. In the listing the splice stays as written: a comment in a head that opens with
  // '/', backslash, newline, '*' is echoed with all four bytes.
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
    std::string err = "";
  };
  const Row rows[] = {
      {.name = "inside /*",
       .input = "int f(void) /\\\n* { */\n{\n}\nint g(void) {}\n",
       .expected = "int f(void) /\\\n* { */\n" + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "inside */",
       .input = "/* a *\\\n/ int f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "a */ split by CR LF",
       .input = "/* a *\\\r\n/ int f(void) {}\r\n",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "inside //",
       .input = "int f(void) { /\\\n/ }\n}\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "two splices in a row",
       .input = "int f(void) { /\\\n\\\n* } */ }\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "int g(void) " + kBreak + kBreak},
      {.name = "a star and slash apart are no comment end",
       .input = "/* a * / b */ int f(void) {}\n",
       .expected = "int f(void) " + kBreak + kBreak},
      {.name = "a backslash that splices nothing is a byte of its own",
       .input = "int f(void) /\\ * {\n}\n",
       .expected = "int f(void) /\\ * " + kBreak + kBreak},
      {.name = "inside a directive's name: still a directive",
       .input = "#def\\\nine X {\nint f(void) {}\n",
       .expected = "#def\\\nine X {\nint f(void) " + kBreak + kBreak},
      {.name = "an escaped backslash before a newline still splices",
       .input = "char *s = \"a\\\\\\\n{\";\nint g(void) {}\n",
       .expected = "char *s = \"a\\\\\\\n{\";\nint g(void) " + kBreak + kBreak},
      {.name = "the unclosed comment's line is where its / stood",
       .input = "int f(void) {}\n/\\\n*\n",
       .expected = "int f(void) " + kBreak + kBreak,
       .err = comments(2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = lex_bytes(row.input);
    EXPECT_EQ(run.out, row.expected);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.status, 0);
  }
}

// Conditional code: each branch starts from the depths its group opened at,
// the first counting branch decides the depths behind #endif, and a branch a
// C compiler never reads (#if 0, C++ only) counts and lists nothing.
TEST(SiglistLex, ConditionalCodeCountsOnce) {
  // A directive shows in the expected text only where the depth is 0. In the row that opens a
  // block in one group and closes it in another, the first #endif and the second #ifdef lie inside
  // the body and are missing. The last #endif comes after the '}' and is listed.
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
    std::string err = "";
  };
  // Most rows end with this function because it shows the depth behind the group. If a brace were
  // counted twice or not at all, the scanner would still be inside a body here, and the tail's
  // head would be missing from the listing.
  const std::string tail = "int tail(void) {}\n";
  // Holds the break of its own head but not that of the listing, so the rows that use it add one
  // more.
  const std::string tail_head = "int tail(void) " + kBreak;
  // Where the branches disagree, f's brace makes the depth 1 at the #if. The first branch raises
  // it to 2, and the #else starts again from 1 and stays there. The 2 counts, so the two '}'
  // behind #endif lead back to 0 and the tail is listed. In the row with 64 groups around it, the
  // innermost #if is a plain line: both its braces count, and two '}' are needed to close them.
  const Row rows[] = {
      {.name = "each branch opens the same block",
       .input = "int f(int x) {\n#ifdef A\n  if (x) {\n#else\n  if (!x) {\n#endif\n  }\n}\n" + tail,
       .expected = "int f(int x) " + kBreak + tail_head + kBreak},
      {.name = "an #elif chain",
       .input = "int f(void) {\n#if A\n {\n#elif B\n {\n#elif C\n {\n#else\n {\n#endif\n }\n}\n" + tail,
       .expected = "int f(void) " + kBreak + tail_head + kBreak},
      {.name = "nested groups",
       .input = "int f(void) {\n#if A\n# if B\n {\n# else\n {\n# endif\n#else\n {\n#endif\n }\n}\n" + tail,
       .expected = "int f(void) " + kBreak + tail_head + kBreak},
      {.name = "a group that spans heads lists both",
       .input = "#ifdef A\nint f(void) {\n#else\nint f(int a) {\n#endif\n  return 0;\n}\n" + tail,
       .expected = "#ifdef A\nint f(void) " + kBreak + "int f(int a) " + kBreak + tail_head + kBreak},
      {.name = "a block opened in one group and closed in another",
       .input = "#ifdef A\nint f(void) {\n#endif\n  return 0;\n#ifdef A\n}\n#endif\n" + tail,
       .expected = "#ifdef A\nint f(void) " + kBreak + "#endif\n" + tail_head + kBreak},
      {.name = "branches that disagree: the first counts, the #if is named",
       .input = "int f(void) {\n#if A\n  {\n#else\n#endif\n  }\n}\n" + tail,
       .expected = "int f(void) " + kBreak + tail_head + kBreak,
       .err = branches_differ(2)},
      {.name = "parentheses count too",
       .input = "int f(void) {\n#if A\n  g((1);\n#else\n  g(1);\n#endif\n}\n" + tail,
       .expected = "int f(void) " + kBreak + tail_head + kBreak,
       .err = branches_differ(2) + parens(3)},
      {.name = "a block left open in a later branch of an unterminated group",
       .input = "#if A\n#else\nint f(void) {\n  {\n",
       .expected = "#if A\n#else\nint f(void) " + kBreak + kBreak,
       .err = brackets(4) + no_endif(1)},
      {.name = "the same, with 64 levels opened inside since",
       .input = "#if A\n#else\n{\n" + std::string(64, '{') + std::string(64, '}') + "\n",
       .expected = "#if A\n#else\n" + kBreak + kBreak,
       .err = brackets(3) + no_endif(1)},
      {.name = "a stray closing brace in a later branch is named",
       .input = "int f(void) {\n#if A\n}\n#else\n}\n}\n#endif\n" + tail,
       .expected = "int f(void) " + kBreak + "#else" + kBreak + "#endif\n" + tail_head + kBreak,
       .err = stray_brace(6)},
      {.name = "an unterminated group",
       .input = "int f(void) {}\n#ifdef A\nint g(void) {}\n",
       .expected = "int f(void) " + kBreak + "#ifdef A\nint g(void) " + kBreak + kBreak,
       .err = no_endif(2)},
      {.name = "#if 0 counts and lists nothing",
       .input = "int f(void) {}\n#if 0\nint dead(void) { {\n#endif\n" + tail,
       .expected = "int f(void) " + kBreak + "#if 0\n#endif\n" + tail_head + kBreak},
      {.name = "#if 0: a stray ')' well into a line counts nothing either",
       .input = "int f(void) {}\n#if 0\nstatic int stray_closing_paren_in_dead_code);\n#endif\n" + tail,
       .expected = "int f(void) " + kBreak + "#if 0\n#endif\n" + tail_head + kBreak},
      {.name = "the #else of #if 0 counts",
       .input = "#if 0\nint dead(void) {\n#else\nint live(void) {\n#endif\n}\n" + tail,
       .expected = "#if 0\n#else\nint live(void) " + kBreak + tail_head + kBreak},
      {.name = "extern \"C\" under #ifdef __cplusplus",
       .input = "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(void) {}\n#ifdef __cplusplus\n}\n#endif\n",
       .expected =
           "#ifdef __cplusplus\n#endif\nint f(void) " + kBreak + "#ifdef __cplusplus\n#endif\n" + kBreak},
      {.name = "#if defined(__cplusplus), blanks and a comment",
       .input = "# if defined ( __cplusplus ) /* c++ */\n{\n# endif\n" + tail,
       .expected = "# if defined ( __cplusplus ) /* c++ */\n# endif\n" + tail_head + kBreak},
      {.name = "#ifndef __cplusplus counts",
       .input = "#ifndef __cplusplus\nint f(void) {}\n#endif\n",
       .expected = "#ifndef __cplusplus\nint f(void) " + kBreak + "#endif\n" + kBreak},
      {.name = "a group inside #if 0 is passed over whole",
       .input = "#if 0\n#if A\n{\n#else\n#endif\n#endif\n" + tail,
       .expected = "#if 0\n#endif\n" + tail_head + kBreak},
      {.name = "a stray #endif",
       .input = "int f(void) {}\n#endif\n" + tail,
       .expected = "int f(void) " + kBreak + "#endif\n" + tail_head + kBreak,
       .err = warning(2, "#endif without #if")},
      {.name = "a stray #else",
       .input = "#else\n" + tail,
       .expected = "#else\n" + tail_head + kBreak,
       .err = warning(1, "#else without #if")},
      {.name = "a directive spliced over lines",
       .input = "#if\\\n 0\n{\n#endif\n" + tail,
       .expected = "#if\\\n 0\n#endif\n" + tail_head + kBreak},
      {.name = "a branch that goes back into a block ends the head its line began",
       .input = "int f(void) {\n#if A\n}\n#else\n}\n#endif\n" + tail,
       .expected = "int f(void) " + kBreak + "#else" + kBreak + "#endif\n" + tail_head + kBreak},
      {.name = "groups deeper than 64 are plain lines",
       .input =
           repeat("#if A\n", 64) + "#if B\n{\n#else\n{\n#endif\n" + repeat("#endif\n", 64) + "}\n}\n" + tail,
       .expected = repeat("#if A\n", 64) + "#if B\n" + kBreak + tail_head + kBreak},
      {.name = "the input ends in the line that ends a shut branch",
       .input = "#if 0\r\n{\r\n#endif\r\n#if 0\r\n#endif\r",
       .expected = "#if 0\r\n#endif\r\n#if 0\r\n#endif" + kBreak},
      {.name = "CR LF lines",
       .input = "#if 0\r\n{\r\n#endif\r\nint f(void) {}\r\n",
       .expected = "#if 0\r\n#endif\r\nint f(void) " + kBreak + kBreak},
      {.name = "CR LF lines, a line comment on the line that ends a shut branch",
       .input = "#if 0\r\n{\r\n#endif // shut\r\nint f(void) {}\r\n",
       .expected = "#if 0\r\n#endif\r\nint f(void) " + kBreak + kBreak},
      {.name = "a NUL on the line that ends a shut branch hides none of it",
       .input = "#if 0\n{\n#endif\0 x\nint f(void) {}\n"s,
       .expected = "#if 0\n#endif\0 x\nint f(void) "s + kBreak + kBreak},
  };
  // Standard error is compared for each row, so a group whose branches agree must also raise no
  // warning about differing depths.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = lex_bytes(row.input);
    EXPECT_EQ(run.out, row.expected);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.status, 0);
  }
}

// --proto: one declaration per function definition, LF-ended.
TEST(SiglistProto, OnePrototypePerFunctionDefinition) {
  // The expected texts here have LF line ends and no breaks, even where the input has CR LF, since
  // the output is meant to be pasted into a header. The options default to none.
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
    std::vector<std::string> options = {};
    std::string err = "";
  };
  // In the old-style row char and unsigned short become int and float becomes double, because a
  // caller without a prototype passes the promoted types. Parameters come out in the order of the
  // list, not of their declarations, and e, which has none, is int. The 4000 declarations are
  // 28000 bytes, more than the 21000 or so of the head that is too long, yet f is found, as the
  // text before each ';' is dropped.
  const Row rows[] = {
      {.name = "its own declaration only, comments out, blanks folded",
       .input = "#include <stdio.h>\n/* top */\nstatic int x;\nstatic\nint  add(int a, /* the second */\n"
                "        int b)\r\n{\n  return a + b;\n}\n",
       .expected = "static int add(int a, int b);\n"},
      {.name = "initialisers, struct, union and enum bodies and trailing text give nothing",
       .input = "int t[] = {1};\nstruct s { int a; };\nunion u { int a; };\nenum e { A };\n"
                "typedef struct { int (*f)(void); } T;\nstruct __attribute__((packed)) p { int a; };\n"
                "static void (*hooks[])(int) = {\n  0\n};\nint f(void) {}\nint trailing(void);\n",
       .expected = "int f(void);\n"},
      {.name = "an initialiser behind a long name, a compound literal in it",
       .input = "static struct point origin_of_the_board = (struct point) { 0, 0 };\nint f(void) {}\n",
       .expected = "int f(void);\n"},
      {.name = "extern \"C\" gives nothing", .input = "extern \"C\" {\nint f(void) {}\n}\n", .expected = ""},
      {.name = "attributes and a parenthesised name as written",
       .input = "__attribute__((cold)) static void *(grab)(int n) __attribute__((malloc)) {}\n",
       .expected = "__attribute__((cold)) static void *(grab)(int n) __attribute__((malloc));\n"},
      {.name = "parentheses and ';' in a literal are text",
       .input =
           "static const char *open = \"(\", *semi = \";\";\nchar f(void) { return '('; }\nint g(void) {}\n",
       .expected = "char f(void);\nint g(void);\n"},
      {.name = "a literal's blanks and parentheses are kept as written",
       .input = "__attribute__((deprecated(\"use  g (old\"))) int f(void) {}\n",
       .expected = "__attribute__((deprecated(\"use  g (old\"))) int f(void);\n"},
      {.name = "strings and characters in a head kept as written",
       .input = "int f(char c /* ' */) {}\n",
       .expected = "int f(char c );\n"},  // the comment was a blank
      {.name = "old style, with promotions",
       .input = "int old(a, b, c, d, e, p)\nchar a; unsigned short b; float c;\nregister char *p;\n"
                "long d;\n{ return 0; }\n",
       .expected = "int old(int a, int b, double c, long d, int e, register char *p);\n"},
      {.name = "old style, several names to a declaration",
       .input = "f(a, b, fn)\n  int a, *b;\n  int (*fn)();\n{}\n",
       .expected = "f(int a, int *b, int (*fn)());\n"},
      {.name = "--extern leaves out the static functions",
       .input = "static int a(void) {}\nint b(void) {}\nstatic inline int c(void) {}\nint *d(int "
                "static_size) {}\n",
       .expected = "int b(void);\nint *d(int static_size);\n",
       .options = {"--extern"}},
      {.name = "--line",
       .input = "int a(void) {}\n\n/* x */ int\nb(void)\n{}\n",
       .expected = "prog.c:1: int a(void);\nprog.c:3: int b(void);\n",
       .options = {"--line"}},
      {.name = "--line: where the declaration behind a ';' starts",
       .input =
           "int x;\nint\nf(void) {}\nlong w = 1\n, v;\nint\nh(void) {}\nint y; /* c */\nint\ng(void) {}\n",
       .expected = "prog.c:2: int f(void);\nprog.c:6: int h(void);\nprog.c:9: int g(void);\n",
       .options = {"--line"}},
      {.name = "--line: a head across two reads of 512 bytes",
       .input = "int x" + std::string(490, ' ') + ";\nint\n\n\n" + std::string(30, ' ') + "f(void) {}\n",
       .expected = "prog.c:2: int f(void);\n",
       .options = {"--line"}},
      {.name = "the conditional lines around functions, balanced",
       .input = "#ifdef A\n#include <a.h>\n#endif\n#if B\nint b(void) {}\n#elif C\nint c(void) {}\n#else\n"
                "static int s(void) {}\n#endif\n#ifdef D\n#ifdef E\nint e(void) {}\n#endif\n#endif\n",
       .expected = "#if B\nint b(void);\n#elif C\nint c(void);\n#else\nstatic int s(void);\n#endif\n"
                   "#ifdef D\n#ifdef E\nint e(void);\n#endif\n#endif\n"},
      {.name = "a literal in a conditional line is kept whole",
       .input = "#if KEY == 'x' /* c */ || DEF(\"a  b\")\nint f(void) {}\n#endif\n",
       .expected = "#if KEY == 'x' || DEF(\"a  b\")\nint f(void);\n#endif\n"},
      {.name = "an empty branch between two is kept, so the branches stay in step",
       .input = "#if A\nint a(void) {}\n#elif B\n#else\nint c(void) {}\n#endif\n",
       .expected = "#if A\nint a(void);\n#elif B\n#else\nint c(void);\n#endif\n"},
      {.name = "a group that spans heads",
       .input = "#ifdef A\nint f(void) {\n#else\nint f(int a) {\n#endif\n  return 0;\n}\n",
       .expected = "#ifdef A\nint f(void);\n#else\nint f(int a);\n#endif\n"},
      {.name = "a group inside a head: its first branch stands",
       .input = "int\n#ifdef WIDE\nwide(long a)\n#else\nnarrow(a) int a;\n#endif\n{ return 0; }\n",
       .expected = "int wide(long a);\n"},
      {.name = "an unterminated group is closed",
       .input = "#ifdef A\nint f(void) {}\n",
       .expected = "#ifdef A\nint f(void);\n#endif\n",
       .err = no_endif(1)},
      {.name = "nothing from #if 0",
       .input = "#if 0\nint dead(void) {}\n#endif\nint f(void) {}\n",
       .expected = "int f(void);\n"},
      {.name = "a head too long to read is passed over",
       .input = "int f(int a" + repeat(", int a", 3000) + ") {}\nint g(void) {}\n",
       .expected = "int g(void);\n",
       .err = warning(1, "a head too long to read for a prototype is passed over")},
      {.name = "a long run of declarations in front of a head is let go at each ';'",
       .input = repeat("int a;\n", 4000) + "int f(void) {}\n",
       .expected = "int f(void);\n"},
      {.name = "branch lines too long to keep: no prototype rather than one in the wrong branch",
       .input = "#if A\nint a(void) {}\n" + repeat("#elif " + std::string(100, 'B') + "\n", 11) +
                "int b(void) {}\n#endif\n",
       .expected = "#if A\nint a(void);\n#endif\n",
       .err = warning(14, "no prototype: the conditional lines around it are too long or too deep to keep")},
      {.name = "groups deeper than the scanner follows",
       .input = repeat("#if A\n", 65) + "int f(void) {}\n" + repeat("#endif\n", 65),
       .expected = "",
       .err = warning(66, "no prototype: the conditional lines around it are too long or too deep to keep")},
      {.name = "an #if line too long to keep",
       .input = "#if " + std::string(1100, 'A') + "\nint b(void) {}\n#endif\n",
       .expected = "",
       .err = warning(2, "no prototype: the conditional lines around it are too long or too deep to keep")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::Sandbox box;
    box.write("prog.c", row.input);
    std::vector<std::string> args = {"--proto"};
    // The options have to stand between --proto and the file name: behind the first file name
    // every word is taken as a file.
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back("prog.c");
    auto run = box.run(kProgram, args);
    EXPECT_EQ(run.out, row.expected);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.status, 0);
  }
}

// The writer folds the blanks of a head sixteen bytes at a time: a blank
// run and a ';' at every place of a long run of text, one function each.
TEST(SiglistProto, BlanksFoldAndPiecesEndAtEveryPlace) {
  // Input and expected output grow side by side in the loop and are compared once at the end, so a
  // single run of the program covers every place.
  std::string input;
  std::string expected;
  // Runs k from 0 to 34, two blocks of sixteen and three more. The text in front of the blanks
  // grows with k, so the run begins at each offset within a block, and for some k it lies across
  // the border between two.
  for (int k = 0; k < 2 * 16 + 3; ++k) {
    const std::string a(static_cast<size_t>(k), 'a');
    const std::string n = std::to_string(k);
    // The run is seven bytes of different blanks and has to become one. For k = 0 there is no word
    // in front of it: the blank behind "int" joins the run, and still only one may remain, which
    // is why the expected text adds its blank only for k above 0. The 36 letters behind it are
    // longer than two blocks, so the text goes on well past the fold.
    input += "int f" + n + "(int " + a + "  \t\r\v\f " + std::string(36, 'b') + ") {}\n";
    expected += "int f" + n + "(int " + a + (k > 0 ? " " : "") + std::string(36, 'b') + ");\n";
    // Here the ';' moves through the places instead. What stands before it is a declaration and
    // must vanish, so only g is expected.
    input += "int " + a + "; int g" + n + "(void) {}\n";
    expected += "int g" + n + "(void);\n";
  }
  support::Sandbox box;
  box.write("prog.c", input);
  auto run = box.run(kProgram, {"--proto", "prog.c"});
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// Options first, then any number of files, each named by a line of its own;
// the status is the worst of the files'.
TEST(SiglistFiles, ManyFilesInOneRun) {
  // One balanced file and one left open. The warning for b.c shows that the right file is named
  // and that an unclosed brace leaves the status at 0.
  const std::string a_c = "int a(void) {}\n";
  const std::string b_c = "int b(void) {\n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Row rows[] = {
      {.name = "two listings",
       .args = {"--lex", "a.c", "b.c"},
       .out = "/* a.c */\r\nint a(void) " + kBreak + kBreak + "/* b.c */\r\nint b(void) " + kBreak + kBreak,
       .err = warning(1, "unbalanced brackets: this '{' is never closed", "b.c"),
       .status = 0},
      {.name = "one file: no name line",
       .args = {"--proto", "a.c"},
       .out = "int a(void);\n",
       .err = "",
       .status = 0},
      {.name = "prototypes of two files",
       .args = {"--proto", "--line", "a.c", "b.c"},
       .out = "/* a.c */\na.c:1: int a(void);\n/* b.c */\nb.c:1: int b(void);\n",
       .err = warning(1, "unbalanced brackets: this '{' is never closed", "b.c"),
       .status = 0},
      {.name = "a missing file among others: the rest still listed, status 1",
       .args = {"--proto", "a.c", "absent.c", "a.c"},
       .out = "/* a.c */\nint a(void);\n/* a.c */\nint a(void);\n",
       .err = "siglist: cannot open \"absent.c\": No such file or directory\n",
       .status = 1},
      {.name = "-- ends the options",
       .args = {"--lex", "--", "--extern"},
       .out = "int x(void) " + kBreak + kBreak,
       .err = "",
       .status = 0},
      {.name = "an unknown option",
       .args = {"--proto", "--externs", "a.c"},
       .out = "",
       .err = "siglist: unknown option --externs (a file of that name follows --)\n" + kModesUsage,
       .status = 1},
      {.name = "--extern belongs to --proto",
       .args = {"--lex", "--extern", "a.c"},
       .out = "",
       .err = "siglist: unknown option --extern (a file of that name follows --)\n" + kModesUsage,
       .status = 1},
      {.name = "no file",
       .args = {"--proto", "--line"},
       .out = "",
       .err = "siglist: no file name given\n" + kModesUsage,
       .status = 1},
      {.name = "options after the first file are files",
       .args = {"--proto", "a.c", "--line"},
       .out = "/* a.c */\nint a(void);\n",
       .err = "siglist: cannot open \"--line\": No such file or directory\n",
       .status = 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::Sandbox box;
    box.write("a.c", a_c);
    box.write("b.c", b_c);
    // A file named like an option. Behind "--" it is listed as a file, while "--lex --extern a.c"
    // is still refused as an unknown option although the file exists.
    box.write("--extern", "int x(void) {}\n");
    auto run = box.run(kProgram, row.args);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.status, row.status);
  }
}

// A read error in one file: its listing stands, the others follow, status 2.
TEST(SiglistFiles, AReadErrorIsTheWorstStatus) {
  support::Sandbox box;
  box.write("a.c", "int a(void) {}\n");
  // On Linux this file can be opened, but a read at its start fails because nothing is mapped at
  // address 0. That gives a read error without a broken disk, and after the name line has been
  // written. The link resolves to the memory of whichever process opens it, here siglist itself.
  std::filesystem::create_symlink("/proc/self/mem", box.file("mem.c"));
  auto run = box.run(kProgram, {"--proto", "mem.c", "absent.c", "a.c"});
  EXPECT_EQ(run.out, "/* mem.c */\n/* a.c */\nint a(void);\n");
  EXPECT_EQ(run.err,
            "siglist: a read of \"mem.c\" failed; the listing is incomplete\n"
            "siglist: cannot open \"absent.c\": No such file or directory\n");
  // The read error comes first and a missing file, worth 1, comes after it, so the status has to
  // be kept as a maximum and not overwritten by the later file.
  EXPECT_EQ(run.status, 2);
}

// The README's example: the same file in both modes.
TEST(SiglistLex, ReadmeExampleInBothModes) {
  support::Sandbox box;
  // The stored example is copied to the name menu.c, and both modes read that one copy. The
  // expected listings are stored files as well, so a change to the example or to either format
  // needs them renewed together.
  box.write("menu.c", support::data_file("siglist/lex_example.c"));
  auto plain = box.run(kProgram, {"menu.c"});
  auto lex = box.run(kProgram, {"--lex", "menu.c"});
  EXPECT_EQ(plain.out, support::data_file("siglist/lex_example.default.out"));
  EXPECT_EQ(lex.out, support::data_file("siglist/lex_example.lex.out"));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(lex.status, 0);
}

// Any bytes at all end with the closing break and at most the three
// warnings, in order, with status 0 and in good time.
TEST(SiglistLex, BadInputEndsWithTheWarnings) {
  // A fixed seed gives the same inputs on each run, so a failing round can be repeated by its
  // number. The code takes the generator's raw values with & and %, whose results the C++ standard
  // fixes, and not a library distribution, which may differ from one library to another.
  std::mt19937 rng(20261222);
  // The NUL needs the s suffix: as a plain literal it would become an empty string and add nothing
  // to the input.
  const std::string pieces[] = {"{",  "}",    "(",  ")", "/*", "*/",   "//",  "\"", "'",
                                "\\", "\\\n", "\n", "#", "\r", "\x1A", "\0"s, "x",  " "};
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::string input;
    // The first twelve rounds are long enough to cross many 512-byte reads, and the other twelve
    // fit into one. Pieces of two bytes can overshoot the size by one.
    const size_t size = round < 12 ? 40000 : 400;
    while (input.size() < size) {
      // Even and odd rounds alternate within both sizes, so random bytes and shuffled C marks are
      // each tried long and short.
      if (round % 2 == 0) {
        input += static_cast<char>(rng() & 0xFF);  // binary
      } else {
        input += pieces[rng() % std::size(pieces)];  // C marks in any order
      }
    }
    auto run = lex_bytes(input, 20);
    // Has to come before the checks on the output, since a run that was stopped says nothing about
    // how a listing ends.
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    // The last break in the output, as the heads before it have breaks of their own. A listing
    // without any break stops the test at the next line.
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
  // A folder that cannot be opened adds nothing and is no failure here. The callers look at the
  // list afterwards and treat an empty one as the sources not being there.
  if (d == nullptr) return;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    // Without this the recursion would enter the same folder again through "." and climb out of it
    // through "..".
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (entry->d_type == DT_DIR) {
      collect_c_files(path, files);
    } else if (name.size() > 2 && name.compare(name.size() - 2, 2, ".c") == 0) {
      files.push_back(path);
    }
  }
  closedir(d);
  // Each level sorts the whole list gathered so far, so when the outermost call returns it is
  // ordered by full path, whatever order readdir gave.
  std::sort(files.begin(), files.end());
}

// Plain ASCII ranges, so the answer depends neither on the locale nor on whether char is signed: a
// byte above 127 is never part of a name.
bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A head defines `name` when it holds the name (written alone, or in
// parentheses as in "int (lua_gettop) (lua_State *L)"), its parameter list,
// and then no ';' or ',': that would make it a declaration that a listed
// prototype shows, not the definition. Old-style parameter declarations
// may follow the list.
bool head_defines(const std::string& head, const std::string& name) {
  // Tries each place where the name occurs until one fits. In "int (lua_gettop) (lua_State *L)"
  // the byte in front of the name is '(', the ')' and the blank behind it are passed, the list
  // runs from '(' to its own ')', and the head ends there: a definition. A head that holds "int
  // f(void);" and then "int f(void)" fails at the first place and fits at the second.
  for (size_t at = head.find(name); at != std::string::npos; at = head.find(name, at + 1)) {
    // Keeps f from being found at the end of a longer name such as xf. A longer name to the right
    // needs no check of its own, as its next letter is not the '(' asked for below.
    if (at > 0 && is_identifier_byte(head[at - 1])) continue;
    size_t i = at + name.size();
    auto blanks = [&] {
      while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
    };
    blanks();
    if (i < head.size() && head[i] == ')') ++i, blanks();
    if (i >= head.size() || head[i] != '(') continue;
    int depth = 0;
    // The body runs before the test, so the '(' found above raises the depth to 1 first. A while
    // loop would see 0 and stop at once. Counting the depth carries the scan over parentheses
    // inside the list, such as those of a function pointer.
    do {
      depth += head[i] == '(' ? 1 : head[i] == ')' ? -1 : 0;
      ++i;
    } while (i < head.size() && depth > 0);
    blanks();
    if (i == head.size() || (head[i] != ';' && head[i] != ',')) return true;
  }
  return false;
}

// Returns the path of ctags, or an empty string if there is none or it is another ctags. The
// version text has to be read because other programs go by the same name and do not all know the
// options used below.
std::string universal_ctags() {
  const std::string ctags = support::find_program("ctags");
  if (ctags.empty() || support::run(ctags, {"--version"}).out.find("Universal Ctags") == std::string::npos)
    return "";
  return ctags;
}

// The functions ctags finds in one file, in its order.
std::vector<std::string> ctags_functions(const std::string& ctags, const std::string& file) {
  // The -x form prints one line for each tag with the name in the first column, so everything up
  // to the first blank is the name. The kind f limits the tags to function definitions and leaves
  // prototypes out.
  auto tags = support::run(ctags, {"-x", "--c-kinds=f", file});
  // An EXPECT, because the ASSERT macros of GoogleTest return without a value and do not compile
  // in a function that returns a vector.
  EXPECT_EQ(tags.status, 0) << file;
  std::vector<std::string> names;
  std::istringstream lines(tags.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// Over both folders of real C, every function ctags finds has a head in the
// --lex listing that defines it. Each exception is named here with its cause.
TEST(SiglistLex, ListsEveryFunctionCtagsFindsInRealC) {
  const std::string ctags = universal_ctags();
  VORN_NEED_PEER(!ctags.empty(), "Universal Ctags", "package universal-ctags");
  // jq's lexer.c defines yyinput under "#ifdef __cplusplus" and input in its
  // #else: ctags follows the first branch, a C compiler (and --lex) the
  // second, which lists "static int input (yyscan_t yyscanner)".
  const std::set<std::string> exceptions = {"realc-more/jq/src/lexer.c yyinput"};
  // A set, so that the order of the files does not matter and a function missed twice in one file
  // is named once.
  std::set<std::string> missed;
  size_t found = 0;
  size_t file_count = 0;
  for (const std::string root : {SIGLIST_REALC_DIR, SIGLIST_REALC_MORE_DIR}) {
    std::vector<std::string> files;
    collect_c_files(root, files);
    // Checked for each of the two folders, as a loop over an empty list would pass without having
    // compared a thing.
    VORN_NEED_PEER(!files.empty(), root, "the real C files beside the repository");
    file_count += files.size();
    for (const std::string& file : files) {
      support::RunOptions options;
      options.timeout_seconds = 30;
      auto listing = support::run(kProgram, {"--lex", file}, options);
      ASSERT_EQ(listing.status, 0) << file;
      std::vector<std::string> heads;
      // Cuts the listing at its breaks. "int f(void) ", break, "int g(void) ", break, break gives
      // the two heads and an empty piece for the closing break, and the empty piece defines no
      // function.
      for (size_t at = 0, next; (next = listing.out.find(kBreak, at)) != std::string::npos;
           at = next + kBreak.size()) {
        heads.push_back(listing.out.substr(at, next - at));
      }
      for (const std::string& name : ctags_functions(ctags, file)) {
        ++found;
        if (std::none_of(heads.begin(), heads.end(),
                         [&](const std::string& h) { return head_defines(h, name); })) {
          // Builds the form the exceptions are written in: the last part of the folder's path, the
          // path below it, a blank and the name, as in "realc-more/jq/src/lexer.c yyinput". Both
          // substr calls count on a root without a slash at its end.
          missed.insert(root.substr(root.rfind('/') + 1) + "/" + file.substr(root.size() + 1) + " " + name);
        }
      }
    }
  }
  // A floor, so that a ctags or a folder that yields only a few functions is not taken for full
  // coverage.
  EXPECT_GT(found, 3000u) << "ctags should find the functions of four code bases";
  // Compared for equality, so the test fails on a newly missed function and also when a listed
  // exception is found after all. The list above cannot go stale unnoticed.
  EXPECT_EQ(missed, exceptions) << found << " functions found by ctags over " << file_count << " files";
  RecordProperty("functions", static_cast<int>(found));
  RecordProperty("missed", static_cast<int>(missed.size()));
}

// The name a prototype declares: the first identifier, attributes and type
// words passed over, that a parameter list follows (through any ')' of a
// parenthesised name).
std::string prototype_name(std::string p) {
  // Takes its argument by value because it cuts attributes out of it. "__attribute__((cold))
  // static void *(grab)(int n)" first loses the attribute. Then static and void are passed, since
  // no '(' follows either directly, and grab is returned, because behind its ')' comes the '(' of
  // the list.
  for (size_t at; (at = p.find("__attribute__")) != std::string::npos;) {
    size_t i = p.find('(', at);
    int depth = 0;
    size_t end = i;
    for (; end < p.size(); ++end) {
      // Finds the parenthesis that ends the attribute: over "((cold))" the depth goes 1, 2, 1, 0,
      // and the erase below includes the last one. Left in, __attribute__ would itself look like a
      // name with a parameter list.
      depth += p[end] == '(' ? 1 : p[end] == ')' ? -1 : 0;
      if (depth == 0) break;
    }
    p.erase(at, end + 1 - at);
  }
  // Needed for names in parentheses: in "int (f)(void)" the word int is followed by '(' just as a
  // function's name would be. The set is static, so it is built once and not for every prototype.
  static const std::set<std::string> types = {"int",    "char",   "void",   "short", "long",    "unsigned",
                                              "signed", "float",  "double", "const", "static",  "extern",
                                              "inline", "struct", "union",  "enum",  "volatile"};
  for (size_t i = 0; i < p.size(); ++i) {
    if (!is_identifier_byte(p[i]) || (i > 0 && is_identifier_byte(p[i - 1]))) continue;
    size_t end = i;
    while (end < p.size() && is_identifier_byte(p[end])) ++end;
    const std::string word = p.substr(i, end - i);
    size_t j = end;
    while (j < p.size() && (p[j] == ' ' || p[j] == ')')) ++j;
    if (j < p.size() && p[j] == '(' && types.count(word) == 0) return word;
    // Goes on behind the word. The loop's own step then skips the byte at end, which cannot begin
    // a name because the word stopped there.
    i = end;
  }
  // With no name found the empty string goes into the caller's set. As ctags lists no such name,
  // it comes out there as a difference and does not vanish.
  return "";
}

// For every file of ../shared/realc that compiles on its own, the file with
// its --proto output appended still compiles, and the prototypes name the
// functions ctags finds, bar the exceptions named here.
TEST(SiglistProto, RealCStillCompilesWithItsPrototypesAppended) {
  const std::string ctags = universal_ctags();
  const std::string gcc = support::find_program("gcc");
  VORN_NEED_PEER(!gcc.empty(), "gcc", "package gcc");
  VORN_NEED_PEER(!ctags.empty(), "Universal Ctags", "package universal-ctags");
  const std::string root = SIGLIST_REALC_DIR;
  std::vector<std::string> files;
  collect_c_files(root, files);
  VORN_NEED_PEER(!files.empty(), root, "the real C files beside the repository");
  // ctags does not see a name in parentheses behind a '*': a prototype more.
  const std::set<std::string> extra = {"lua/lauxlib.c luaL_newstate"};
  std::set<std::string> named_apart;
  size_t compiled = 0;
  for (const std::string& file : files) {
    const std::string rel = file.substr(root.size() + 1);
    const std::string dir = file.substr(0, file.rfind('/'));
    // The first folder below the root, for example the one named lua for "lua/lauxlib.c". Files
    // deeper down may include headers relative to it.
    const std::string top = root + "/" + rel.substr(0, rel.find('/'));
    // The file is first tried as it is, with the same include paths as the joined copy, so a later
    // failure can only come from what was appended. Files that do not compile alone are passed
    // over without a word, which the count at the end keeps in check.
    if (support::run(gcc, {"-fsyntax-only", "-I", dir, "-I", top, file}).status != 0) continue;
    ++compiled;
    auto protos = support::run(kProgram, {"--proto", file});
    ASSERT_EQ(protos.status, 0) << file;
    support::Sandbox tmp;
    // The newline between them matters where a source does not end in one: the first prototype
    // would otherwise run into its last line, perhaps an #endif. Standing at the end, the
    // prototypes see every type of the file, and one that disagrees with its definition is a
    // compile error.
    tmp.write("joined.c", support::read_file(file) + "\n" + protos.out);
    // The copy lies in another folder than the source, so headers beside the original are found
    // only through the -I paths.
    auto joined = support::run(gcc, {"-fsyntax-only", "-I", dir, "-I", top, tmp.file("joined.c")});
    EXPECT_EQ(joined.status, 0) << rel << ":\n" << joined.err;
    std::set<std::string> names;
    std::istringstream lines(protos.out);
    for (std::string line; std::getline(lines, line);) {
      // Lines that begin with '#' are the conditional lines written around the prototypes and
      // declare nothing.
      if (!line.empty() && line[0] != '#') names.insert(prototype_name(line));
    }
    const std::vector<std::string> tagged = ctags_functions(ctags, file);
    const std::set<std::string> tags(tagged.begin(), tagged.end());
    // Differences are gathered in both directions: first the prototypes whose name ctags does not
    // know, then, marked "(no prototype)", the functions of ctags for which none was written. Both
    // land in one set, so a single comparison with the exceptions covers them.
    for (const std::string& n : names) {
      if (tags.count(n) == 0) named_apart.insert(rel + " " + n);
    }
    for (const std::string& n : tags) {
      if (names.count(n) == 0) named_apart.insert(rel + " " + n + " (no prototype)");
    }
  }
  // A floor for the files passed over above: if a header or an include path went missing, hardly
  // any file would compile and there would be nothing left to compare.
  EXPECT_GT(compiled, 70u) << "most of realc compiles on its own";
  EXPECT_EQ(named_apart, extra);
}

}  // namespace
