// Tests of langtool, end to end: the three subcommands run as programs in a
// fresh directory on tables of the shared table builder, the
// compile-dump-compile round trip on random sources, read back by the shared
// table reader, and the install of the man pages. The in-process tests of
// its modules sit beside them (langtool/*_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "langtool_tables.h"
#include "reset.h"
#include "support.h"

namespace {

// Runs the built langtool and langcomp as separate programs in a sandbox directory and compares
// exit status, standard output and standard error with expected text. Tests write table files or
// language sources through the fixture, run a subcommand, and check that a plain result gives
// status 0, a finding 1, a command line not understood 2, and a file that cannot be opened 3. The
// round-trip tests chain compile, dump and compile again, so each step reads files that the step
// before left in the sandbox. Expected text ends its lines with CRLF on standard output and with
// LF on standard error.
const std::string kLangtool = LANGTOOL_PATH;
const std::string kLangcomp = LANGCOMP_PATH;
// The length is given because the second byte is zero; built from the literal alone, the string
// would end after one byte.
const std::string kSystemFile("\x0C\x00", 2);  // a vorn.sys the compiler accepts

// ---------------------------------------------------------------------------
// End to end: the built program in a fresh directory.

class LangtoolRun : public testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
  support::Sandbox dir_;
  void write(const std::string& name, const std::string& bytes) { dir_.write(name, bytes); }
  std::string read(const std::string& name) { return dir_.read(name); }
  support::RunResult tool(const std::vector<std::string>& args) { return dir_.run(kLangtool, args); }
  // Takes the name without an extension: "FIRST" stands for the source FIRST.LXT and leaves
  // FIRST.SLN and FIRST.CLN, which dump then finds under the same name. The system file is written
  // again before each run, so a test need not set it up.
  support::RunResult compile(const std::string& name) {
    write("vorn.sys", kSystemFile);
    return dir_.run(kLangcomp, {name});
  }
};

TEST_F(LangtoolRun, UsageAndHelp) {
  if (!VORN_HAVE_PO) GTEST_SKIP() << "this build has no PO bridge (libgettextpo); its rows run po or update";
  // The whole usage for --help, each command's help after it or after its
  // subcommand, on standard output; a command line not understood is said on
  // standard error with the command's usage line (tests/options_test.cpp has
  // the help texts' bytes).
  struct Row {
    std::vector<std::string> args;
    int status;
    // Only a prefix of the expected output. Left empty, it means that nothing at all may be
    // printed, which the loop below checks separately.
    std::string out_begins = "";
    std::string err = "";
  };
  const std::string whole = "Usage: langtool verify FILE...\r\n       langtool dump NAME\r\n";
  // Builds the three-line message for a fault within a known command: the problem, the usage line,
  // the hint. The rows with no command or an unknown one spell out their text, because their hint
  // names plain --help and they show no usage line.
  const auto wrong = [](const std::string& command, const std::string& problem, const std::string& usage) {
    return "langtool: " + command + ": " + problem + "\nUsage: langtool " + command + " " + usage +
           "\nTry \"langtool " + command + " --help\" for more.\n";
  };
  // Both po subcommands print one shared help text, so the import row also expects it to begin
  // with export. In the last row --help does not rescue an unknown subcommand: it is reported as
  // an unknown option with status 2.
  const Row rows[] = {
      {.args = {"--help"}, .status = 0, .out_begins = whole},
      {.args = {"-h"}, .status = 0, .out_begins = whole},
      {.args = {"po", "export", "--help"}, .status = 0, .out_begins = "Usage: langtool po export REFERENCE"},
      {.args = {"po", "import", "--help"}, .status = 0, .out_begins = "Usage: langtool po export REFERENCE"},
      {.args = {"check", "--help"}, .status = 0, .out_begins = "Usage: langtool check [--strict]"},
      {.args = {},
       .status = 2,
       .err = "langtool: no command given\nTry \"langtool --help\" for the commands.\n"},
      {.args = {"frobnicate"},
       .status = 2,
       .err = "langtool: unknown command \"frobnicate\"\nTry \"langtool --help\" for the commands.\n"},
      {.args = {"verify"}, .status = 2, .err = wrong("verify", "too few operands", "FILE...")},
      {.args = {"dump"}, .status = 2, .err = wrong("dump", "too few operands", "NAME")},
      {.args = {"dump", "A", "B"}, .status = 2, .err = wrong("dump", "one operand too many: B", "NAME")},
      {.args = {"compare", "A"}, .status = 2, .err = wrong("compare", "too few operands", "REF OTHER")},
      {.args = {"compare", "A", "B", "C"},
       .status = 2,
       .err = wrong("compare", "one operand too many: C", "REF OTHER")},
      {.args = {"po", "frob", "--help"},
       .status = 2,
       .err =
           wrong("po", "unknown option --help",
                 "export REFERENCE [TRANSLATION [--previous OLD_REFERENCE]] [-o FILE]\n"
                 "                          [--charset NAME] [--language CODE]\n"
                 "       langtool po import FILE.po REFERENCE -o NAME.LXT [--charset NAME] [--use-fuzzy]")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const support::RunResult r = tool(row.args);
    EXPECT_EQ(r.status, row.status);
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test. An empty prefix matches any output, hence the extra check that follows.
    EXPECT_EQ(r.out.rfind(row.out_begins, 0), 0u) << r.out;
    if (row.out_begins.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, row.err);
  }
}

TEST_F(LangtoolRun, VerifyPrintsOneLinePerFileAndFailsIfAnyFails) {
  // ID 2 has no line, so the highest ID is 3 but only 2 strings are counted. The 9 bytes are 5 + 1
  // for "Hello" and 2 + 1 for "Hi", as each string takes one byte more than its text.
  write("GOOD.SLN", tool_table({{1, "Hello"}, {3, "Hi"}}));
  write("EMPTY.CLN", tool_table({}));
  write("ZERO.SLN", "");
  std::string cut = tool_table({{1, "Hello"}});
  // With highest ID 1 the entries for IDs 0 and 1 lie at offsets 256 and 258 and the end marker at
  // 260. At 263 bytes the last two count as the trailer, which starts at 261 and so takes the
  // marker's second byte; the scan stops at 260 without finding a marker.
  cut.resize(263);
  write("CUT.SLN", cut);
  std::filesystem::create_directory(dir_.file("FOLDER.SLN"));
  // The arguments mix good, faulty and unreadable files to show that verify goes on after each
  // failure and reports in command-line order.
  const support::RunResult r =
      tool({"verify", "GOOD.SLN", "EMPTY.CLN", "ZERO.SLN", "CUT.SLN", "FOLDER.SLN", "NONE"});
  EXPECT_EQ(r.status, 3) << "a file that cannot be read outweighs one that failed";
  EXPECT_EQ(r.out,
            "GOOD.SLN: OK: highest ID 3, 2 strings, 9 bytes of strings\r\n"
            "EMPTY.CLN: OK: highest ID 0, 0 strings, 0 bytes of strings\r\n"
            "ZERO.SLN: fault at offset 0: the file ends after 0 bytes; a string table has at least 262\r\n"
            "CUT.SLN: fault at offset 260: no end marker 0xFFFF between offset 256 and the trailer at offset "
            "261\r\n");
  EXPECT_EQ(r.err,
            "langtool: verify: FOLDER.SLN: cannot be opened as a file (missing, unreadable or a directory)\n"
            "langtool: verify: NONE: cannot be opened as a file (missing, unreadable or a directory)\n");
  // Without an unreadable file the status falls to 1 for a faulty table, and to 0 when each one
  // passes.
  EXPECT_EQ(tool({"verify", "GOOD.SLN", "CUT.SLN"}).status, 1);
  EXPECT_EQ(tool({"verify", "GOOD.SLN", "EMPTY.CLN"}).status, 0);
}

TEST_F(LangtoolRun, VerifyCatchesALongFileWithoutReadingItAll) {
  // Far over the size limit, so the offset in the message tells where reading was given up: 65793,
  // the first byte past the limit, and not 200000.
  write("BIG.SLN", std::string(200000, 'x'));
  const support::RunResult r = tool({"verify", "BIG.SLN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "BIG.SLN: fault at offset 65793: the file is longer than 65793 bytes, the largest a string table can "
      "be\r\n");
}

TEST_F(LangtoolRun, DumpNeedsOneOfTheTwoFiles) {
  write("ONLY.CLN", tool_table({{5, "five"}}));
  const support::RunResult one = tool({"dump", "ONLY"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, "langtool: dump: warning: ONLY.SLN: cannot be opened: the dump has no S lines\n");
  // IDs 0 to 4 have no line and lead to the block start, where "five" is also the first string;
  // with ID 5 that makes 6 IDs on one string. Writing only CM5 is enough, since compiling the dump
  // sends the others to the block start again.
  EXPECT_EQ(
      one.out,
      "; Language source written by langtool dump\r\n"
      "; ONLY.SLN cannot be opened: no S lines\r\n"
      "\r\n"
      "; CM table from ONLY.CLN: highest ID 5, 1 string, 5 bytes\r\n"
      "; 6 IDs lead to the table's first string; CM5 is written as its owner, the others get no line and "
      "lead to it again\r\n"
      "CM5 \"five\"\r\n");
  // Nothing to dump: nothing on standard output, where a file may be made of it.
  const support::RunResult none = tool({"dump", "NONE"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "langtool: dump: neither NONE.SLN nor NONE.CLN can be opened (missing, unreadable or a "
            "directory)\n");
}

TEST_F(LangtoolRun, DumpReportsAFaultyTableAndStillDumpsTheOther) {
  std::string bad = tool_table({{1, "one"}});
  // Flips one bit in the last byte, which belongs to the CRC trailer, so the layout still adds up
  // and only the CRC comparison can fail. The trailer is at 266: the block starts at 262 and "one"
  // takes 4 bytes.
  bad[bad.size() - 1] ^= 0x40;
  write("MIX.SLN", bad);
  write("MIX.CLN", tool_table({{1, "one"}}));
  const support::RunResult r = tool({"dump", "MIX"});
  EXPECT_EQ(r.status, 1);
  // The match stops before the CRC values, so the test does not depend on what they are.
  EXPECT_NE(r.out.find("; MIX.SLN: fault at offset 266: the CRC trailer is"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.rfind("langtool: dump: MIX.SLN: fault at offset 266: the CRC trailer is", 0), 0u) << r.err;
  EXPECT_NE(r.out.find("\r\nCM1 \"one\"\r\n"), std::string::npos) << r.out;
}

TEST_F(LangtoolRun, DumpOfAnEmptyFileOrADirectory) {
  write("BAD.SLN", "");
  std::filesystem::create_directory(dir_.file("BAD.CLN"));
  const support::RunResult r = tool({"dump", "BAD"});
  // The status is 1 and not 3 because BAD.SLN does open; it is merely faulty. The directory counts
  // as a file that cannot be opened, which for one of the two tables is a warning only.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "; Language source written by langtool dump\r\n"
      "\r\n"
      "; BAD.SLN: fault at offset 0: the file ends after 0 bytes; a string table has at least 262; no S "
      "lines\r\n"
      "; BAD.CLN cannot be opened: no C lines\r\n");
  EXPECT_EQ(r.err,
            "langtool: dump: BAD.SLN: fault at offset 0: the file ends after 0 bytes; a string table has at "
            "least 262; the dump has no S lines\n"
            "langtool: dump: warning: BAD.CLN: cannot be opened: the dump has no C lines\n");
}

// ---------------------------------------------------------------------------
// compare: two language sources read as the compiler reads them.

TEST_F(LangtoolRun, CompareListsWhatEachSideLacksAndWhatIsTheSame) {
  // An N line goes into both tables, so NM3 counts as SM3 and CM3. The lower-case line counts as
  // SM5, SM1000 is left out with a warning, and XM6 is left out silently.
  write("REF.LXT",
        "; the reference\r\n"
        "SM1 \"Hello\"\r\n"
        "SM2 \"Bye\"\r\n"
        "NM3 Both\r\n"
        "CM1 \"Menu\"\r\n"
        "CM4 \"A\\101\"\r\n"  // decoded: AA
        "sm5 \"a lower-case table letter\"\r\n"
        "SM1000 \"out of range\"\r\n"
        "XM6 \"no table\"\r\n");
  // Differs from the reference in form as well as in content: leading blanks, quotes around a bare
  // word and a decoded escape must not make equal strings look different. CM2 is given twice but
  // must be listed once.
  write("OTHER.LXT",
        "SM1 \"Hallo\"\r\n"
        "   NM3 \"Both\"\r\n"
        "CM1 \"Men\x81\"\r\n"
        "CM4 AA\r\n"
        "SM9 \"extra\"\r\n"
        "CM2 \"old\"\r\n"
        "CM2 \"new\"\r\n");
  const support::RunResult r = tool({"compare", "REF.LXT", "OTHER.LXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "langtool: compare: warning: REF.LXT: 1 string line with an ID of 1000 or more, not counted\n");
  // SM1 and CM1 exist on both sides with different text, so they appear in no list. The closing
  // count adds the lacking IDs of both tables, 2 + 0, and a count above zero gives status 1.
  EXPECT_EQ(r.out,
            "SM table:\r\n"
            "  in REF.LXT, lacking in OTHER.LXT: 2\r\n"
            "    SM2    SM5\r\n"
            "  in OTHER.LXT, not in REF.LXT: 1\r\n"
            "    SM9\r\n"
            "  the same string in REF.LXT and OTHER.LXT: 1\r\n"
            "    SM3\r\n"
            "CM table:\r\n"
            "  in REF.LXT, lacking in OTHER.LXT: 0\r\n"
            "  in OTHER.LXT, not in REF.LXT: 1\r\n"
            "    CM2\r\n"
            "  the same string in REF.LXT and OTHER.LXT: 2\r\n"
            "    CM3    CM4\r\n"
            "OTHER.LXT lacks 2 string IDs of REF.LXT\r\n");
  // A source compared with itself lacks nothing, which covers status 0 and the other wording of
  // the last line.
  const support::RunResult back = tool({"compare", "OTHER.LXT", "OTHER.LXT"});
  EXPECT_EQ(back.status, 0);
  EXPECT_NE(back.out.find("OTHER.LXT lacks no string ID of OTHER.LXT\r\n"), std::string::npos) << back.out;
}

TEST_F(LangtoolRun, CompareNeedsBothSources) {
  write("REF.LXT", "SM1 x\r\n");
  std::filesystem::create_directory(dir_.file("DIR.LXT"));
  for (const auto& args : {std::vector<std::string>{"compare", "REF.LXT", "NONE.LXT"},
                           std::vector<std::string>{"compare", "DIR.LXT", "REF.LXT"}}) {
    SCOPED_TRACE(args[2]);
    const support::RunResult r = tool(args);
    EXPECT_EQ(r.status, 3);
    // Each row has exactly one operand that cannot be opened, once as the second and once as the
    // first; the message must name that one.
    const std::string missing = args[1] == "DIR.LXT" ? "DIR.LXT" : "NONE.LXT";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "langtool: compare: " + missing +
                         ": cannot be opened as a file (missing, unreadable or a directory)\n");
  }
}

// Ten IDs to a line, and a list that ends on a full line adds no empty one.
TEST_F(LangtoolRun, CompareWrapsLongLists) {
  std::string ref;
  for (int id = 1; id <= 20; ++id) ref += "SM" + std::to_string(id) + " x\r\n";
  write("REF.LXT", ref);
  write("OTHER.LXT", "");
  const support::RunResult r = tool({"compare", "REF.LXT", "OTHER.LXT"});
  EXPECT_EQ(r.status, 1);
  // Each ID but the last of a line is padded to seven characters, so SM1 gets four blanks and SM11
  // three. The next heading must follow the second full line directly.
  EXPECT_NE(r.out.find("lacking in OTHER.LXT: 20\r\n"
                       "    SM1    SM2    SM3    SM4    SM5    SM6    SM7    SM8    SM9    SM10\r\n"
                       "    SM11   SM12   SM13   SM14   SM15   SM16   SM17   SM18   SM19   SM20\r\n"
                       "  in OTHER.LXT"),
            std::string::npos)
      << r.out;
}

// The dump of the bundled example, compared with the example itself, lacks
// nothing, adds nothing, and every string is the same.
TEST_F(LangtoolRun, CompareTheBundledExampleWithItsDump) {
  write("ENGLISH.LXT", support::read_file(std::string(LANGTOOL_EXAMPLES) + "/english.lxt"));
  // These asserts end the test early, because a failed compile or dump would leave the comparison
  // without a meaningful second source.
  ASSERT_EQ(compile("ENGLISH").status, 0);
  const support::RunResult dumped = tool({"dump", "ENGLISH"});
  ASSERT_EQ(dumped.status, 0) << dumped.out;
  write("DUMP.LXT", dumped.out);
  const support::RunResult r = tool({"compare", "ENGLISH.LXT", "DUMP.LXT"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SM table:\r\n  in ENGLISH.LXT, lacking in DUMP.LXT: 0\r\n  in DUMP.LXT, not in "
                       "ENGLISH.LXT: 0\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("CM table:\r\n  in ENGLISH.LXT, lacking in DUMP.LXT: 0\r\n  in DUMP.LXT, not in "
                       "ENGLISH.LXT: 0\r\n"),
            std::string::npos)
      << r.out;
}

// ---------------------------------------------------------------------------
// The round trip: compile, dump, compile the dump, and every ID of both
// tables leads to the same string, with the same highest ID.

class RoundTrip : public LangtoolRun {
 protected:
  // Compiles the source, dumps the tables, compiles the dump under another name and compares both
  // table pairs through the shared reader. Set same_files only for sources whose tables must also
  // come back byte for byte. An assert in here returns from this helper alone, so a caller that
  // loops has to check for a fatal failure itself.
  void expect_round_trip(const std::string& source, bool same_files) {
    write("FIRST.LXT", source);
    const support::RunResult first = compile("FIRST");
    ASSERT_EQ(first.status, 0) << first.out;
    const support::RunResult dumped = tool({"dump", "FIRST"});
    ASSERT_EQ(dumped.status, 0) << dumped.out;
    write("AGAIN.LXT", dumped.out);
    const support::RunResult again = compile("AGAIN");
    ASSERT_EQ(again.status, 0) << again.out;
    for (const char* ext : {".SLN", ".CLN"}) {
      SCOPED_TRACE(ext);
      const std::string before = read(std::string("FIRST") + ext);
      const std::string after = read(std::string("AGAIN") + ext);
      // The shared reader judges the files independently of langtool, so a mistake common to its
      // dump and its verify would not hide itself.
      const support::TableReading a = support::read_table(before), b = support::read_table(after);
      EXPECT_EQ(a.fault, "");
      EXPECT_EQ(b.fault, "");
      EXPECT_EQ(a.highest, b.highest);
      EXPECT_EQ(a.block.empty(), b.block.empty());
      EXPECT_EQ(a.strings, b.strings);
      if (a.strings != b.strings) ADD_FAILURE() << "the dump:\n" << dumped.out;
      // In other cases equal strings may lie in a different order within the block, so only what
      // the IDs lead to is compared.
      if (same_files) {
        EXPECT_EQ(before, after);
      }
      EXPECT_EQ(tool({"verify", std::string("AGAIN") + ext}).status, 0);
    }
  }
};

// A random language source: lines of all three tables, IDs with gaps and
// repeats, quoted and bare strings of any byte but LF and zero, escapes of
// every kind, comments and blank lines, each line within 255 characters.
std::string random_source(std::mt19937& random) {
  // Repeated letters set the odds: of ten, S, C and N come twice each in upper case and once in
  // lower case, and X, which names no table, comes once.
  const std::string letters = "SCNscnSCNX";
  // Besides ordinary escapes there are an unknown letter, a non-octal digit after an octal one, a
  // zero byte and values past 255. The lone backslash joins with whatever is added next, and may
  // even take the closing quote.
  const std::string escapes[] = {"\\b",  "\\T", "\\n",   "\\R",    "\\\\", "\\\"",  "\\q", "\\101",
                                 "\\18", "\\0", "\\400", "\\7777", "\\32", "\\215", "\\"};
  // The small range makes repeated IDs likely, the large one makes gaps; the remainder keeps IDs
  // at 999 or below, the highest that are counted.
  const unsigned ids = random() % 2 == 0 ? 30 : 1000;
  std::string source;
  for (int lines = static_cast<int>(random() % 60); lines > 0; --lines) {
    std::string line;
    switch (random() % 12) {
      case 0:
        line = "; a comment";
        break;
      case 1:
        line = " \t, ";
        break;
      default: {
        line =
            std::string(1, letters[random() % letters.size()]) + "M" + std::to_string(random() % ids) + " ";
        const bool quoted = random() % 3 != 0;
        if (quoted) line += '"';
        // Stopping at 240 leaves room for one last piece: a line of 239 can grow by the five
        // characters of the longest escape and a closing quote to 245, still under 255.
        for (size_t n = random() % 60; n > 0 && line.size() < 240; --n) {
          if (random() % 5 == 0) {
            line += escapes[random() % std::size(escapes)];
            continue;
          }
          // Yields 1 to 255, so a zero byte never occurs raw.
          char c = static_cast<char>(1 + random() % 255);
          // A raw LF would split the line, and in a bare string a blank, comma, tab or quote has a
          // meaning of its own, so these are replaced.
          if (c == '\n' || (!quoted && (c == ' ' || c == ',' || c == '\t' || c == '"'))) c = 'k';
          line += c;
        }
        // About a quarter of the quoted strings stay without a closing quote, to cover that form
        // too.
        if (quoted && random() % 4 != 0) line += '"';
      }
    }
    source += line + "\r\n";
  }
  return source;
}

TEST_F(RoundTrip, RandomSources) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Random sources repeat IDs and give them out of order, so identical files cannot be expected.
    expect_round_trip(random_source(random), false);
    // Stops at the first seed whose compile or dump failed; the trace names the seed, which is
    // enough to repeat the case.
    if (HasFatalFailure()) return;
  }
}

// A source in ID order with no ID given twice comes back as the same files.
TEST_F(RoundTrip, OrderedSourceGivesTheSameFiles) {
  // Covers what the dump has to write back exactly: escaped quotes and backslashes, control bytes,
  // an octal escape with another digit right behind it, a trailing blank, a gap at SM3, a line for
  // both tables and an ID with no string.
  expect_round_trip(
      "; ordered\r\n"
      "SM1 \"Welcome, \\\"guest\\\"!\"\r\n"
      "SM2 Bare\r\n"
      "SM4 \"tab\\there \\033[1m bold \\0330\"\r\n"
      "NM5 \"both tables \\\\ \"\r\n"
      "CM7 \"\\1\\2\\3\"\r\n"
      "CM8\r\n",
      true);
}

TEST_F(RoundTrip, BundledExample) {
  const std::string example = std::string(LANGTOOL_EXAMPLES) + "/english.lxt";
  if (!support::file_exists(example)) GTEST_SKIP() << "no bundled example yet";
  expect_round_trip(support::read_file(example), false);
}

// ---------------------------------------------------------------------------
// The man pages install with the programs.

TEST(ManPages, InstallWithThePrograms) {
  support::TempDir prefix;
  // Installs from the real build directory into a temporary prefix, so the programs must have been
  // built already and the system's own directories stay untouched.
  const support::RunResult r =
      support::run(LANGTOOL_CMAKE, {"--install", LANGTOOL_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* page : {"langcomp", "siglist", "langtool"}) {
    SCOPED_TRACE(page);
    const std::string installed = prefix.file("share/man/man1/") + page + ".1";
    const std::string source = support::read_file(std::string(LANGTOOL_MAN_DIR) + "/" + page + ".1");
    // Without this, an empty or unread source page could equal an empty installed one and the
    // comparison would pass.
    ASSERT_FALSE(source.empty());
    // An install may leave the page compressed or plain; both forms are accepted, and the
    // compressed one is unpacked first so that the text itself is compared.
    if (support::file_exists(installed + ".gz")) {
      const support::RunResult unpacked = support::run(LANGTOOL_GZIP, {"-dc", installed + ".gz"});
      EXPECT_EQ(unpacked.out, source);
    } else {
      EXPECT_EQ(support::read_file(installed), source);
    }
    EXPECT_TRUE(support::file_exists(prefix.file("bin/") + page));
  }
}

}  // namespace

namespace {

// A word of 65,536 characters and more: no length wraps around 16 bits, so
// no such word passes for a short one.
TEST_F(LangtoolRun, LongWordsAreNeverTakenForShortOnes) {
  VORN_SKIP_ON_WINDOWS("a Windows command line holds at most 32,767 characters");
  if (!VORN_HAVE_PO) GTEST_SKIP() << "this build has no PO bridge (libgettextpo); its rows run po or update";
  const std::string first(255, 'a');  // what a wrapped length would have cut the name to
  write(first, tool_table({{1, "one"}}));
  write(first + ".SLN", tool_table({{1, "one"}}));
  // 65,546 is 10 more than 65,536, so a 16-bit count of this name would hold just 10.
  const std::string name(65546, 'a');
  const support::RunResult dumped = tool({"dump", name});
  EXPECT_EQ(dumped.status, 3);
  EXPECT_EQ(dumped.out, "");
  EXPECT_EQ(dumped.err,
            "langtool: dump: " + name + ": the name is too long to name a file; no file is opened\n");
  write("REF.LXT", "SM1 one\r\n");
  const std::string code = std::string(65536, 'x') + "de";  // 2 characters to a 16-bit count
  const support::RunResult exported = tool({"po", "export", "REF.LXT", "--language", code});
  EXPECT_EQ(exported.status, 2);
  EXPECT_EQ(exported.out, "");
  // The message must show at least three x's, whereas a word cut to its wrapped length of 2 would
  // show only two. The status is 2, as for other command lines not understood.
  EXPECT_EQ(exported.err.rfind("langtool: po: not a language code (de, pt_BR, sr@latin): xxx", 0), 0u);
}

}  // namespace
