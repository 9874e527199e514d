// One status contract. Each program's --help (langtool's for every command
// too) and its man page name exactly the exit statuses its code has; and
// every langtool command, run end to end, ends with each status of the
// contract in the case it stands for, with its output and its messages on
// the streams the contract gives them.
#include "status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "driver.h"
#include "langtool_tables.h"
#include "support.h"

namespace {

const std::string kLangtool = LANGTOOL_PATH;
const std::string kLangcomp = LANGCOMP_PATH;
const std::string kSiglist = SIGLIST_PATH;

// The statuses a --help text names: each number that starts the text after
// "Exit status:" or a clause of it (behind a comma or at a line's start).
std::set<int> help_statuses(const std::string& help) {
  // A text without the heading gives an empty set, which can't equal a program's set of statuses,
  // so a dropped section fails the comparison.
  const size_t at = help.find("Exit status:");
  if (at == std::string::npos) return {};
  // 12 is the length of "Exit status:", so the text starts right behind the colon and the
  // pattern's ^ can match a number on the heading's own line.
  const std::string text = help.substr(at + 12);
  std::set<int> found;
  // The space required after the digits and the comma or line start before them keep other text
  // out. In " 0 ok, 1 a stop (a, b), 2 gave up." the matches are 0, 1 and 2; ", b" has no digit.
  // The search runs to the end of the help text, so a later line that starts with a number and a
  // space would count too.
  const std::regex number(R"((?:^|, |\n) *(\d+) )");
  // The iterator refers to both the text and the pattern while it runs, so both are named locals
  // and not temporaries. A default-constructed iterator marks the end.
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
    found.insert(std::stoi((*it)[1]));
  return found;
}

// The statuses of a man page's EXIT STATUS section: its .TP/.B N items.
std::set<int> man_statuses(const std::string& page) {
  const size_t at = page.find(".SH EXIT STATUS\n");
  if (at == std::string::npos) return {};
  // The section stops at the next heading, or at the end of the page if it is the last one.
  // Without the cut, numbered items of later sections would be taken for statuses.
  const size_t end = page.find("\n.SH ", at + 1);
  const std::string section = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::set<int> found;
  // Each match takes the line break before .TP and the one after the number. An item therefore
  // needs a line of text behind it: two items in direct succession would share a line break, and
  // the second would be missed.
  const std::regex item(R"(\n\.TP\n\.B (\d+)\n)");
  for (std::sregex_iterator it(section.begin(), section.end(), item), e; it != e; ++it)
    found.insert(std::stoi((*it)[1]));
  return found;
}

std::string help_of(const std::string& program, const std::vector<std::string>& args) {
  const support::RunResult r = support::run(program, args, {});
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value. The caller still gets the text and goes on to compare it.
  EXPECT_EQ(r.status, 0) << program;
  return r.out;
}

TEST(StatusContract, HelpAndManPageNameTheStatusesOfTheCode) {
  struct Program {
    std::string path;
    const char* page;
    // Listed by hand from the status constants. A status added to a program has to be added here
    // too, or its help and man page are still held to the old set.
    std::set<int> code;
  };
  const Program programs[] = {
      {kLangtool, "langtool.1", {kToolOk, kToolFailed, kToolUsage, kToolCannotRead, kToolCannotWrite}},
      {kLangcomp, "langcomp.1", {kRunCompiled, kRunFatal, kRunGaveUp}},
      {kSiglist, "siglist.1", {kListerDone, kListerBadUsage, kListerReadFailed}},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.page);
    // Sets are compared for equality, so a status missing from the text fails as well as one too
    // many.
    EXPECT_EQ(help_statuses(help_of(p.path, {"--help"})), p.code);
    EXPECT_EQ(man_statuses(support::read_file(std::string(STATUS_MAN_DIR) + "/" + p.page)), p.code);
  }
  for (const char* command : {"verify", "dump", "compare", "check", "po"}) {
    SCOPED_TRACE(command);
    // Index 0 is langtool, so its row has to stay first in the table above.
    EXPECT_EQ(help_statuses(help_of(kLangtool, {command, "--help"})), programs[0].code);
  }
}

// The parsers themselves: a status left out or one too many shows.
TEST(StatusContract, TheParsersSeeEachStatus) {
  EXPECT_EQ(help_statuses("x\r\n\r\nExit status: 0 ok, 1 a stop (a, b), 2 gave up.\r\n"),
            (std::set<int>{0, 1, 2}));
  // The number may stand on a line of its own behind spaces. The continuation line "be read" adds
  // nothing, as no digit starts it.
  EXPECT_EQ(help_statuses("Exit status:\r\n  0  done\r\n  3  cannot\r\n     be read\r\n"),
            (std::set<int>{0, 3}));
  // The 7 stands under the next heading and must not appear in the result.
  EXPECT_EQ(man_statuses(".SH EXIT STATUS\n.TP\n.B 0\nok\n.TP\n.B 2\nno\n.SH EXAMPLES\n.TP\n.B 7\n"),
            (std::set<int>{0, 2}));
}

// ---------------------------------------------------------------------------
// Each command, each status, each stream.

enum class Out { kNone, kSome };

struct StatusRow {
  const char* what;
  std::vector<std::string> args;
  int status;
  // Checked only as empty or not empty, and not at all when full_output is set; kNone in those
  // rows has no effect.
  Out out;
  std::string err_begins;    // "" for nothing on standard error
  // Last and with a default, so that rows with ordinary output can leave it out.
  bool full_output = false;  // standard output on /dev/full
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own box and
// the files SetUp writes. The rows within one test share that box, and a file one row writes is
// there for the next.
class CommandStatus : public testing::Test {
 protected:
  support::Sandbox box_;
  void SetUp() override {
    write("GOOD.SLN", tool_table({{1, "Hello"}}));
    write("GOOD.CLN", tool_table({{1, "Bye"}}));
    std::string bad = tool_table({{1, "one"}});
    // Flipping one bit of the last byte changes the content and keeps the length. BAD.CLN stays
    // unaltered, so a fault reported for the pair has to come from BAD.SLN.
    bad[bad.size() - 1] ^= 0x40;
    write("BAD.SLN", bad);
    write("BAD.CLN", tool_table({{1, "one"}}));
    write("REF.LXT", "SM1 \"Hello\"\r\nCM1 \"Bye\"\r\n");
    // Has SM1 but lacks the CM1 of REF.LXT. Compare and check rely on this one missing ID.
    write("LESS.LXT", "SM1 \"Hallo\"\r\n");
    write("SLIP.LXT", "SM1 \"Hallo\r\nCM1 \"Tsch\x81ss\"\r\n");
    write("BIG.LXT", "SM1 \"Hallo\"\r\nSM1000 x\r\n");
    write("GOOD.PO",
          "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
          "msgctxt \"SM1\"\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n");
    write("BAD.PO", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"x\n");
  }
  void write(const std::string& name, const std::string& bytes) { box_.write(name, bytes); }
  void expect(const std::vector<StatusRow>& rows) {
    for (const StatusRow& row : rows) {
      SCOPED_TRACE(row.what);
      support::RunOptions options;
      // On Linux /dev/full opens normally and fails every write with "no space left", so the
      // program meets the error while writing and not at the start.
      if (row.full_output) options.stdout_path = "/dev/full";
      const support::RunResult r = box_.run(kLangtool, row.args, options);
      EXPECT_EQ(r.status, row.status) << r.err;
      if (!row.full_output) {
        EXPECT_EQ(r.out.empty(), row.out == Out::kNone) << r.out;
      }
      if (row.err_begins.empty()) {
        EXPECT_EQ(r.err, "");
      } else {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The rest of the message is left open.
        EXPECT_EQ(r.err.rfind(row.err_begins, 0), 0u) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << "standard error has LF lines";
      }
    }
  }
};

// Only the beginning of the message. The po rows don't use it, since po words this failure
// differently.
const std::string kLost = "langtool: standard output could not be written";

// In the missing-file row GOOD.SLN comes first, so its verdict is still expected on standard
// output although the run ends with 3.
TEST_F(CommandStatus, Verify) {
  expect({
      {"a whole table", {"verify", "GOOD.SLN"}, 0, Out::kSome, ""},
      {"a table with a fault: its verdict", {"verify", "BAD.SLN"}, 1, Out::kSome, ""},
      {"no file", {"verify"}, 2, Out::kNone, "langtool: verify: too few operands\nUsage: langtool verify"},
      {"a missing file", {"verify", "GOOD.SLN", "NONE.SLN"}, 3, Out::kSome, "langtool: verify: NONE.SLN: "},
      {"standard output lost", {"verify", "GOOD.SLN"}, 4, Out::kNone, kLost, true},
  });
}

// The operand names a pair: GOOD stands for GOOD.SLN and GOOD.CLN. Status 3 is expected when
// neither exists, and a faulty table still gives some output along with its message.
TEST_F(CommandStatus, Dump) {
  expect({
      {"both tables", {"dump", "GOOD"}, 0, Out::kSome, ""},
      {"the extension is cut as the compiler cuts it", {"dump", "GOOD.SLN"}, 0, Out::kSome, ""},
      {"a table with a fault", {"dump", "BAD"}, 1, Out::kSome, "langtool: dump: BAD.SLN: fault at offset"},
      {"two names", {"dump", "A", "B"}, 2, Out::kNone, "langtool: dump: one operand too many: B\n"},
      {"neither table", {"dump", "NONE"}, 3, Out::kNone, "langtool: dump: neither NONE.SLN nor NONE.CLN"},
      {"standard output lost", {"dump", "GOOD"}, 4, Out::kNone, kLost, true},
  });
}

// The first two rows use the same files in opposite order. The first operand sets what is
// required: LESS.LXT asks only for SM1, which REF.LXT has, while REF.LXT also asks for CM1, which
// LESS.LXT lacks.
TEST_F(CommandStatus, Compare) {
  expect({
      {"nothing lacking", {"compare", "LESS.LXT", "REF.LXT"}, 0, Out::kSome, ""},
      {"IDs lacking", {"compare", "REF.LXT", "LESS.LXT"}, 1, Out::kSome, ""},
      {"one source", {"compare", "REF.LXT"}, 2, Out::kNone, "langtool: compare: too few operands\n"},
      {"a missing source",
       {"compare", "REF.LXT", "NONE.LXT"},
       3,
       Out::kNone,
       "langtool: compare: NONE.LXT: "},
      {"standard output lost", {"compare", "REF.LXT", "REF.LXT"}, 4, Out::kNone, kLost, true},
  });
}

// Warnings go to standard error but leave the status at 0; an error makes it 1. An unknown code
// page counts as wrong usage, 2, and not as an unreadable input, 3.
TEST_F(CommandStatus, Check) {
  expect({
      {"no error", {"check", "REF.LXT"}, 0, Out::kSome, ""},
      {"warnings alone", {"check", "LESS.LXT", "REF.LXT"}, 0, Out::kSome, "REF.LXT:2: warning: CM1: missing"},
      {"an error", {"check", "SLIP.LXT"}, 1, Out::kSome, "SLIP.LXT:1: error: SM1: "},
      {"an unknown option", {"check", "--frob", "REF.LXT"}, 2, Out::kNone, "langtool: check: unknown option"},
      {"an unknown code page",
       {"check", "--charset", "NO-SUCH", "REF.LXT"},
       2,
       Out::kNone,
       "langtool: check: no code page iconv knows: NO-SUCH\n"},
      {"a missing source", {"check", "NONE.LXT"}, 3, Out::kNone, "langtool: check: NONE.LXT: "},
      {"standard output lost", {"check", "REF.LXT"}, 4, Out::kNone, kLost, true},
  });
}

TEST_F(CommandStatus, Po) {
  if (!VORN_HAVE_PO) GTEST_SKIP() << "this build has no PO bridge (libgettextpo); its rows run po or update";
  // Status 4 has two causes here: an output file in a directory that doesn't exist, and standard
  // output on /dev/full. The latter row leaves out -o, so that the export itself goes to standard
  // output.
  expect({
      {"export", {"po", "export", "REF.LXT", "-o", "OUT.POT"}, 0, Out::kSome, ""},
      {"import", {"po", "import", "GOOD.PO", "REF.LXT", "-o", "OUT.LXT"}, 0, Out::kSome, ""},
      {"an input at fault: an ID of 1000",
       {"po", "export", "BIG.LXT", "-o", "OUT.POT"},
       1,
       Out::kNone,
       "BIG.LXT:2: error: SM1000: "},
      {"an input at fault: a broken PO file",
       {"po", "import", "BAD.PO", "REF.LXT", "-o", "OUT.LXT"},
       1,
       Out::kNone,
       "BAD.PO:4: error: "},
      {"an unknown option",
       {"po", "export", "REF.LXT", "--frob"},
       2,
       Out::kNone,
       "langtool: po: unknown option --frob\n"},
      {"a missing source", {"po", "export", "NONE.LXT"}, 3, Out::kNone, "langtool: po: NONE.LXT: "},
      {"a missing PO file",
       {"po", "import", "NONE.PO", "REF.LXT", "-o", "OUT.LXT"},
       3,
       Out::kNone,
       "langtool: po: NONE.PO: "},
      {"an output where none can be made",
       {"po", "export", "REF.LXT", "-o", "NODIR/OUT.POT"},
       4,
       Out::kNone,
       "langtool: po: NODIR/OUT.POT: "},
      {"standard output lost",
       {"po", "export", "REF.LXT"},
       4,
       Out::kNone,
       "langtool: po: standard output: cannot be written",
       true},
  });
}

// Options and help answer on standard output with 0 whatever follows them.
TEST_F(CommandStatus, HelpAndVersion) {
  expect({
      {"--version", {"--version"}, 0, Out::kSome, ""},
      {"--help", {"--help"}, 0, Out::kSome, ""},
      {"help of a subcommand", {"po", "import", "--help"}, 0, Out::kSome, ""},
      {"no command", {}, 2, Out::kNone, "langtool: no command given\n"},
  });
}

// ---------------------------------------------------------------------------
// A source's bytes on the terminal: a token holding a terminal's escape
// sequence, and code-page text, through check and through po, in a UTF-8
// locale and in the C locale.

TEST(Diagnostics, SourceBytesReachTheTerminalSafely) {
  if (!VORN_HAVE_PO) GTEST_SKIP() << "this build has no PO bridge (libgettextpo); its rows run po or update";
  support::Sandbox box;
  box.write("esc.lxt",
            "S\x81\x1b]0;PWNED\x07 \"a\"\r\nSM0 \"b\"\r\nSM3 \"x\" Gr\x81\xe1"
            "e \x1b[2J\r\n");
  struct Row {
    const char* locale;
    std::string token;  // the first line's token: a CP437 letter, then a terminal's escape sequence
    std::string shown;  // the CP437 text "Grüße" and the escape sequence behind it
  };
  // Control bytes are expected as octal text in both locales: 0x1b as \033, 0x07 as \007. Letters
  // depend on the locale: 0x81 becomes the UTF-8 bytes c3 bc in the first row and \201 in the C
  // locale, which has no such letter.
  const Row rows[] = {
      {"C.UTF-8", "S\xc3\xbc\\033]0;PWNED\\007",
       "Gr\xc3\xbc\xc3\x9f"
       "e \\033[2J"},
      {"C", "S\\201\\033]0;PWNED\\007", "Gr\\201\\341e \\033[2J"},
  };
  const auto checked_err = [](const Row& row) {
    return "esc.lxt:1: warning: SM0: the first token \"" + row.token +
           "\" is not a table letter, a letter and the ID's digits: the compiler takes the ID from its "
           "third character on and reads SM0\n"
           "esc.lxt:2: error: SM0: ID 0 of the SM table given twice (first on line 1): the later string "
           "wins, both take room\n"
           "esc.lxt:3: warning: SM3: text behind the string is ignored: \"" +
           row.shown + "\"\n";
  };
  const auto exported_err = [](const Row& row) {
    return "esc.lxt:1: warning: " + row.token +
           " is given again at line 2, which wins; this line gets no entry\n";
  };
  const char* saved = getenv("LC_ALL");
  // Copied at once, because setenv may invalidate the pointer getenv returned. The pointer itself
  // is used later only to tell an unset variable from an empty one.
  const std::string before = saved != nullptr ? saved : "";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale);
    // This changes the environment of the test process itself, so it outlasts the loop until it is
    // restored below.
    setenv("LC_ALL", row.locale, 1);
    const support::RunResult checked = box.run(kLangtool, {"check", "esc.lxt"});
    const support::RunResult exported = box.run(kLangtool, {"po", "export", "esc.lxt", "-o", "esc.pot"});
    EXPECT_EQ(exported.status, 0);
    if (VORN_E2E_WINDOWS) {
      // A Windows program's text is its code page's, which Wine takes from
      // the locale its server started in rather than from LC_ALL: either
      // row's text, and never a raw escape sequence.
      EXPECT_TRUE(checked.err == checked_err(rows[0]) || checked.err == checked_err(rows[1])) << checked.err;
      EXPECT_TRUE(exported.err == exported_err(rows[0]) || exported.err == exported_err(rows[1]))
          << exported.err;
    } else {
      EXPECT_EQ(checked.err, checked_err(row));
      EXPECT_EQ(exported.err, exported_err(row));
    }
  }
  // The checks in the loop are non-fatal, so a mismatch still leads here and later tests get their
  // locale back. A variable that was unset is removed, not set to an empty string.
  if (saved != nullptr) {
    setenv("LC_ALL", before.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
