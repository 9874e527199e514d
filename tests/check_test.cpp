// End-to-end tests of langtool check: the built program in a fresh directory,
// its standard error (the findings), standard output (statistics and the
// summary) and exit status compared byte for byte; a translated copy of the
// bundled example with a translator's usual slips; the clean example; each
// finding alone; the string area against the real compiler at its edge; the
// command line and files that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kLangtool = LANGTOOL_PATH;
// Follows the message on standard error when the command line is not understood (status 2). A file
// that cannot be read (status 3) gives its message without these two lines.
const std::string kUsageLine =
    "Usage: langtool check [--strict] [--allow-same] [--work-area N] [--charset NAME] SOURCE [REFERENCE]\n"
    "Try \"langtool check --help\" for more.\n";

// Reads the bundled example from CHECK_EXAMPLES at each call, so a change to the example reaches
// these tests without a copy to keep in step. The counts expected below (42, 23, 59) have to
// follow such a change by hand.
std::string example() { return support::read_file(std::string(CHECK_EXAMPLES) + "/english.lxt"); }

// Joins the expected findings with an LF behind each, the way standard error carries them;
// standard output and the sources use CRLF instead. An empty list gives "", so a case without
// findings demands an empty standard error.
std::string lines(const std::vector<std::string>& each) {
  std::string out;
  for (const std::string& line : each) out += line + "\n";
  return out;
}

// Googletest makes a new Check object for each TEST_F, so the tests do not share a directory.
// Within one test the files stay from run to run: a second write of the same name replaces the
// source, and the tables a compiler run leaves are there for the next program.
class Check : public testing::Test {
 protected:
  support::Sandbox box_;
  void write(const std::string& name, const std::string& bytes) { box_.write(name, bytes); }
  // Runs a program in the test's directory, so that bare file names such as T.LXT in the arguments
  // and in the expected messages mean the files written through write().
  support::RunResult run(const std::string& program, const std::vector<std::string>& args) {
    return box_.run(program, args);
  }
  // Takes the arguments by value because "check" is inserted in front of them; the caller's list
  // stays as it was and can be used again.
  support::RunResult check(std::vector<std::string> args) {
    args.insert(args.begin(), "check");
    return run(kLangtool, args);
  }
};

// ---------------------------------------------------------------------------
// A translated copy of the bundled example with the usual slips: an
// unterminated quote (line 14), a string broken over two lines (19-20), SM013x
// for SM013 (17), a wrong table letter (22), %c turned into %s (28), a %d
// dropped (58), two directives swapped (65), a bare string with spaces (12), a
// line of 300 characters (46) and a repeated ID (41); besides, a percent sign
// on its own (47), a width added (55), line breaks lost, an ID left out, one
// added and one string left in English.

TEST_F(Check, EverySlipOfATranslatedExampleIsReportedWithItsLine) {
  // The reference is already in the directory for the first run, which does not name it: findings
  // of the comparison may appear in the second run alone.
  write("english.lxt", example());
  write("slips.lxt", support::data_file("check/slips.lxt"));
  const support::RunResult alone = check({"slips.lxt"});
  support::expect_as_in_file("check/slips-alone.err", alone.err);
  EXPECT_EQ(alone.out, "slips.lxt: 4 errors, 5 warnings\r\n");
  EXPECT_EQ(alone.status, 1);

  // Against the reference: the same findings and those of the comparison,
  // in one list sorted by file and line.
  const support::RunResult against = check({"slips.lxt", "english.lxt"});
  // The comparison adds 3 errors and 10 warnings to the 4 and 5 of the run alone. The share
  // translated is 39 of the reference's 42 SM IDs (39 + 2 missing + 1 identical); extra IDs stay
  // out of it. 39/42 is 92.857...%, and the expected 92.8 shows that the figure is cut off, not
  // rounded.
  support::expect_as_in_file("check/slips-against-english.err", against.err);
  EXPECT_EQ(against.out,
            "SM table: 39 translated, 2 missing, 1 identical, 2 extra (92.8% translated)\r\n"
            "CM table: 23 translated, 0 missing, 0 identical, 0 extra (100.0% translated)\r\n"
            "slips.lxt: 7 errors, 15 warnings\r\n");
  EXPECT_EQ(against.status, 1);
}

// The compiler takes all of it without a word, and what check says it makes
// of the cut line is what it made.
TEST_F(Check, TheCompilerTakesTheSlipsSilently) {
  // Put in place for the compiler run; the tests that run check alone do without it.
  box_.put_system_file();
  write("SLIPS.LXT", support::data_file("check/slips.lxt"));
  const support::RunResult compiled = run(LANGCOMP_PATH, {"SLIPS"});
  // An ASSERT, because the dump below reads the tables this run makes and would say nothing useful
  // after a failed compilation.
  ASSERT_EQ(compiled.status, 0) << compiled.out;
  // OOPS opens the compiler's complaint on standard output, as in the string area test below.
  // Looking for it besides the status shows that the slips pass without a message too.
  EXPECT_EQ(compiled.out.find("OOPS"), std::string::npos);
  const support::RunResult dumped = run(kLangtool, {"dump", "SLIPS"});
  // The rest of the cut line is compiled as a line of its own. It lands on ID 0 because its first
  // token has no digits from the third character on, as with the "SM" line in kCases. The line
  // breaks in the text sought make it match a whole line of the dump, not a part of a longer one.
  EXPECT_NE(dumped.out.find("\r\nSM0 \"also\"\r\n"), std::string::npos) << dumped.out;
}

// ---------------------------------------------------------------------------
// The bundled example: clean alone; against itself clean with --allow-same,
// and otherwise only identical strings, one per ID that has a letter in it.

TEST_F(Check, TheBundledExampleIsClean) {
  write("english.lxt", example());
  const support::RunResult alone = check({"english.lxt"});
  EXPECT_EQ(alone.err, "");
  EXPECT_EQ(alone.out, "english.lxt: 0 errors, 0 warnings\r\n");
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(check({"--strict", "english.lxt"}).status, 0);

  // Shared by the next two runs: --allow-same silences the warnings but leaves the statistics
  // alone, so the identical strings are still counted as 42 and 23 and the share translated stays
  // at 0.0%.
  const std::string stats =
      "SM table: 0 translated, 0 missing, 42 identical, 0 extra (0.0% translated)\r\n"
      "CM table: 0 translated, 0 missing, 23 identical, 0 extra (0.0% translated)\r\n";
  // The options stand behind the file names here and in front of them elsewhere; both orders have
  // to work. With the warnings silenced, --strict has nothing left to fail on.
  const support::RunResult same = check({"english.lxt", "english.lxt", "--allow-same", "--strict"});
  EXPECT_EQ(same.err, "");
  EXPECT_EQ(same.out, stats + "english.lxt: 0 errors, 0 warnings\r\n");
  EXPECT_EQ(same.status, 0);

  const support::RunResult untranslated = check({"english.lxt", "english.lxt"});
  EXPECT_EQ(untranslated.out, stats + "english.lxt: 0 errors, 59 warnings\r\n");  // 65 IDs, 6 of them N lines
  // Warnings alone leave the status at 0; the same comparison with --strict, at the end of this
  // test, gives 1. The tables count 42 + 23 = 65 strings, but the 6 N lines stand in both and are
  // warned of once, hence 59.
  EXPECT_EQ(untranslated.status, 0);
  size_t count = 0;
  // Walks standard error line by line: `at` stands at the start of a line and moves behind the
  // next LF. The last finding ends in an LF too, which brings `at` to the size and ends the loop.
  // Empty output gives no pass at all, and the count below then fails.
  for (size_t at = 0; at < untranslated.err.size(); at = untranslated.err.find('\n', at) + 1, ++count) {
    const std::string line = untranslated.err.substr(at, untranslated.err.find('\n', at) - at);
    EXPECT_NE(line.find(": warning: "), std::string::npos) << line;
    EXPECT_NE(line.find(": the same string as the reference's (line "), std::string::npos) << line;
  }
  // The summary's own figure is compared above; this counts the lines really written, so that the
  // two cannot drift apart.
  EXPECT_EQ(count, 59u);
  EXPECT_EQ(check({"--strict", "english.lxt", "english.lxt"}).status, 1);
}

// ---------------------------------------------------------------------------
// Each finding on a small source of its own.

struct Case {
  // Shown by SCOPED_TRACE when a case fails, since all cases run inside one test. The fields have
  // defaults so that a case names just those it needs, but C++ demands that designated
  // initializers keep the order of declaration: name, source, reference, options, err, status.
  const char* name = "";
  std::string source{};
  std::string reference{};  // "" for none
  // Go in front of the file names on the command line.
  std::vector<std::string> options{};
  std::vector<std::string> err{};  // the findings, lines without their LF
  // The exit status of check: 1 when there is an error, or a warning under --strict, otherwise 0.
  int status = 0;
};

// For sources, whose lines end in CRLF; lines() above is for the expected findings, which end in
// LF. Cases that need a line of an exact length or a stray control character build their source by
// hand instead.
std::string crlf_lines(const std::vector<std::string>& each) {
  std::string out;
  for (const std::string& line : each) out += line + "\r\n";
  return out;
}

// `first`, then n S lines of 100 bytes each with the terminator: SM0, SM1, ...
std::string hundreds(int n, const std::string& first) {
  std::string source = first;
  for (int id = 0; id < n; ++id) source += "SM" + std::to_string(id) + " " + std::string(99, 'h') + "\r\n";
  return source;
}

// The constant itself is 249 characters long; 255 is the length of the line around it. One
// character more is cut off: with `acM7 tail"` behind it, the "a" takes the closing quote's place
// as character 255, and the next line begins at "cM7". It has to stand above kCases, which uses
// it, because such constants in one file are initialised in the order of their definitions.
const std::string k255 = std::string(249, 'a');  // SM1 "...": 5 + 249 + 1 = 255 characters

// Sources are written to T.LXT and references to R.LXT, hence those names in the findings, which
// are listed in the order check prints them. In the case on the 80-column screen, "Name: %-74s!"
// takes 6 + 74 + 1 = 81 columns and the reference's "Nom: %-74s!" takes 80, so SM4 is reported.
// SM3 with exactly 80 still fits, and SM2 stays silent at 95 because its reference, at 90, is past
// the edge as well.
const std::vector<Case> kCases{
    {.name = "an ID of 1000 or more in each table",
     .source = crlf_lines({"SM1 a", "SM1000 b", "CM0999 c", "CM01000 d", "NM65536 e"}),
     .err = {"T.LXT:2: error: SM1000: an ID of 1000 or more: the compiler gives up on the SM table here and "
             "makes no CM table",
             "T.LXT:4: error: CM01000: an ID of 1000 or more: the compiler gives up on the CM table here",
             "T.LXT:5: error: NM65536: an ID of 1000 or more: the compiler gives up on the SM table here and "
             "makes no CM table"},
     .status = 1},
    {.name = "first tokens that are not two letters and digits",
     .source = crlf_lines({"SM", "S 5", "S12 x", "SM4x y", "cm7 fine", "SM1000x z"}),
     .err =
         {"T.LXT:1: warning: SM0: the first token \"SM\" is not a table letter, a letter and the ID's "
          "digits: "
          "the compiler takes the ID from its third character on and reads SM0",
          "T.LXT:2: warning: SM5: the first token \"S\" is not a table letter, a letter and the ID's digits: "
          "the compiler takes the ID from its third character on and reads SM5",
          "T.LXT:3: warning: SM2: the first token \"S12\" is not a table letter, a letter and the ID's "
          "digits: the compiler takes the ID from its third character on and reads SM2",
          "T.LXT:4: warning: SM4: the first token \"SM4x\" is not a table letter, a letter and the ID's "
          "digits: the compiler takes the ID from its third character on and reads SM4",
          "T.LXT:6: warning: the first token \"SM1000x\" is not a table letter, a letter and the ID's "
          "digits: "
          "the compiler takes the ID from its third character on and reads an ID of 1000 or more",
          "T.LXT:6: error: SM1000x: an ID of 1000 or more: the compiler gives up on the SM table here and "
          "makes no CM table"},
     .status = 1},
    {.name = "a line of no table; comments and blank lines are none",
     .source = crlf_lines({"XM6 \"no table\"", "; a comment", " \t, ", "  ;indented comment"}),
     .err =
         {"T.LXT:1: warning: line of no table: the first token \"XM6\" does not begin with S, C or N, so the "
          "compiler skips the line"},
     .status = 0},
    {.name = "text behind the string",
     .source = crlf_lines({"SM1 Guten Tag", "SM2 \"Sag \"hallo\" jetzt\"", "SM3 \"ok\" ; a note",
                           "SM4 \"ok\",\t ", "SM5 \"\"x"}),
     .err =
         {"T.LXT:1: warning: SM1: text behind the string is ignored: \"Tag\" (a string with spaces or commas "
          "needs quotes)",
          "T.LXT:2: warning: SM2: text behind the string is ignored: \"hallo\" jetzt\"\" (a double quote "
          "inside a string is written \\\")",
          "T.LXT:5: warning: SM5: text behind the string is ignored: \"x\""},
     .status = 0},
    {.name = "quoted strings without their closing quote",
     .source = crlf_lines({"SM1 \"abc", "SM2 \"ends in a backslash\\\\\"", "SM3 \"fine\\\\\\\"\""}),
     .err =
         {"T.LXT:1: error: SM1: the quoted string has no closing quote: it runs to the end of the line (a "
          "string cannot go on to the next line; \\r\\n in a string is a line break)",
          "T.LXT:2: error: SM2: the quoted string has no closing quote: it runs to the end of the line (the "
          "quote at its end stands behind a backslash and belongs to the string; a backslash that ends a "
          "string is written \\134)"},
     .status = 1},
    {.name = "directives the formatter does not know",
     .source = crlf_lines({"SM1 \"100% sicher\"", "SM2 \"%i Dateien, 50%%, %5%\"", "SM3 \"zu 100%\"",
                           "SM4 \"%L %ld \\045\\t\"", "SM5 \"%-5d %,lu %05X %c %s\""}),
     .err =
         {"T.LXT:1: warning: SM1: \"% \" is no directive of the board's formatter: it shows \" \" (a percent "
          "sign is written %%)",
          "T.LXT:2: warning: SM2: \"%i\" is no directive of the board's formatter: it shows \"i\" (a percent "
          "sign is written %%)",
          "T.LXT:3: warning: SM3: the string ends inside the directive \"%\": the board shows nothing of it "
          "(a percent sign is written %%)",
          "T.LXT:4: warning: SM4: \"%L\" is no directive of the board's formatter: it shows \"L\" (a percent "
          "sign is written %%)",
          "T.LXT:4: warning: SM4: \"%\\t\" is no directive of the board's formatter: it shows \"\\t\" (a "
          "percent sign is written %%)"},
     .status = 0},
    {.name = "an ID given twice, per table; N lines count in both",
     .source = crlf_lines({"NM3 a", "NM3 b", "SM4 c", "NM4 d", "CM4 e", "SM5 f", "CM5 g"}),
     .err =
         {"T.LXT:2: error: NM3: ID 3 of both tables given twice (first on line 1): the later string wins, "
          "both take room",
          "T.LXT:4: error: NM4: ID 4 of the SM table given twice (first on line 3): the later string wins, "
          "both take room",
          "T.LXT:5: error: CM4: ID 4 of the CM table given twice (first on line 4): the later string wins, "
          "both take room"},
     .status = 1},
    {.name = "a line of exactly 255 characters is whole; CR and Ctrl-Z do not count",
     .source =
         "SM1 \"" + k255 + "\"\r\nSM2 \"" + k255.substr(0, 100) + "\r\x1a" + k255.substr(100) + "\"\r\n",
     .err = {},
     .status = 0},
    {.name = "the rest of a cut line becomes a comment, a blank line, a line of no table",
     .source = "SM1 \"" + k255 + "\"  ; note\r\nSM2 \"" + k255 + "\"   \r\nSM3 \"" + k255 + "\"x\r\n",
     .err = {"T.LXT:1: error: SM1: line longer than 255 characters: the compiler cuts it, and reads the rest "
             "from character 256 on (\"  ; note\") as a line of its own: a comment",
             "T.LXT:2: error: SM2: line longer than 255 characters: the compiler cuts it, and reads the rest "
             "from character 256 on (\"   \") as a line of its own: a blank line",
             "T.LXT:3: error: SM3: line longer than 255 characters: the compiler cuts it, and reads the rest "
             "from character 256 on (\"x\") as a line of its own: a line of no table, skipped"},
     .status = 1},
    {.name = "the rest of a cut string or comment becomes a string line, which takes its ID",
     .source = "SM1 \"" + k255 + "acM7 tail\"\r\n; " + std::string(253, '-') +
               "note: this wraps\r\nCM7 \"again\"\r\n",
     .err =
         {"T.LXT:1: error: SM1: line longer than 255 characters: the compiler cuts it, and reads the rest "
          "from character 256 on (\"cM7 tail\"\") as a line of its own: the string line CM7",
          "T.LXT:2: error: line longer than 255 characters: the compiler cuts it, and reads the rest from "
          "character 256 on (\"note: this wraps\") as a line of its own: the string line NM0",
          "T.LXT:3: error: CM7: ID 7 of the CM table given twice (first on line 1): the later string wins, "
          "both take room"},
     .status = 1},
    {.name = "a line cut twice",
     .source = ";" + std::string(599, 'x') + "\r\n",
     .err = {"T.LXT:1: error: line longer than 255 characters: the compiler cuts it, and reads the rest from "
             "character 256 on (\"xxxxxxxxxxxxxxxxxxxxxxxx...\") as a line of its own: a line of no table, "
             "skipped",
             "T.LXT:1: error: line longer than 255 characters: the compiler cuts it, and reads the rest from "
             "character 511 on (\"xxxxxxxxxxxxxxxxxxxxxxxx...\") as a line of its own: a line of no table, "
             "skipped"},
     .status = 1},
    {.name = "directives against the reference: kinds and order, then flags and width",
     .source = crlf_lines({"SM1 \"%s hat %d\"", "SM2 \"%d Dateien\"", "SM3 \"%8lu Bytes\"",
                           "SM4 \"%c und %D\"", "SM5 \"kein Argument\"", "SM6 \"Zeile %ld\""}),
     .reference = crlf_lines({"SM1 \"%d has %s\"", "SM2 \"%5d files\"", "SM3 \"%lu bytes\"",
                              "SM4 \"%c and %d\"", "SM5 \"%s\"", "SM6 \"line %d\""}),
     .err =
         {"T.LXT:1: error: SM1: the directives \"%s %d\" do not match the reference's \"%d %s\" (line 1): "
          "the "
          "board passes a number, then a text",
          "T.LXT:2: warning: SM2: directive 1 is \"%d\", the reference's \"%5d\" (line 2): flags or width "
          "differ",
          "T.LXT:3: warning: SM3: directive 1 is \"%8lu\", the reference's \"%lu\" (line 3): flags or width "
          "differ",
          "T.LXT:5: error: SM5: the directives none do not match the reference's \"%s\" (line 5): the board "
          "passes a text",
          "T.LXT:6: error: SM6: the directives \"%ld\" do not match the reference's \"%d\" (line 6): the "
          "board "
          "passes a number"},
     .status = 1},
    {.name = "line breaks, missing, extra and identical strings; an N line is judged once",
     .source = crlf_lines({"SM1 \"Hallo\\n\"", "SM2 \"Tsch\\201ss\"", "NM3 \"%s\"", "NM4 \"Gleich\"",
                           "SM5 \"\\r\\n\\r\\n\"", "SM9 \"neu\"", "NM6 \"%d mal\""}),
     .reference = crlf_lines({"SM1 \"Hello\\r\\n\"", "SM2 \"Bye\\r\\n\"", "NM3 \"%s\"", "NM4 \"Gleich\"",
                              "SM5 \"\\r\\n\"", "SM7 \"gone\"", "NM6 \"%s times\""}),
     .err = {"T.LXT:1: warning: SM1: the string ends with \"\\n\", the reference's with \"\\r\\n\" (line 1)",
             "T.LXT:2: warning: SM2: the string ends without a line break, the reference's with \"\\r\\n\" "
             "(line "
             "2)",
             "T.LXT:4: warning: NM4: the same string as the reference's (line 4): not translated yet?",
             "T.LXT:5: warning: SM5: the string ends with \"\\r\\n\\r\\n\", the reference's with \"\\r\\n\" "
             "(line "
             "5)",
             "T.LXT:6: warning: SM9: not in the reference R.LXT",
             "T.LXT:7: error: NM6: the directives \"%d\" do not match the reference's \"%s\" (line 7): the "
             "board passes a text",
             "R.LXT:6: warning: SM7: missing in T.LXT"},
     .status = 1},
    {.name = "the source's findings come before the reference's, whichever ID is found first",
     .source = crlf_lines({"SM2 extra"}),
     .reference = crlf_lines({"SM1 gone"}),
     .err = {"T.LXT:1: warning: SM2: not in the reference R.LXT", "R.LXT:1: warning: SM1: missing in T.LXT"},
     .status = 0},
    {.name = "a table's string area overflows once: the compiler stops there",
     .source = hundreds(190, ""),
     .options = {"--work-area", "20000"},
     .err = {"T.LXT:181: error: SM180: the SM table's strings no longer fit: 18,100 bytes with this one, the "
             "string area holds 18,000 (work area 20,000): the compiler gives up here"},
     .status = 1},
    {.name = "after an ID of 1000 or more the table takes no more room",
     .source = hundreds(190, "SM1000 x\r\n"),
     .options = {"--work-area", "20000"},
     .err = {"T.LXT:1: error: SM1000: an ID of 1000 or more: the compiler gives up on the SM table here and "
             "makes no CM table"},
     .status = 1},
    {.name = "--allow-same silences identical strings",
     .source = crlf_lines({"SM1 OK", "SM2 Menu"}),
     .reference = crlf_lines({"SM1 OK", "SM2 Menu"}),
     .options = {"--allow-same"},
     .err = {},
     .status = 0},
    {.name = "strings that no longer fit the 80-column screen where the reference's do",
     .source =
         crlf_lines({"SM1 \"" + std::string(81, 'w') + "\\r\\n\"", "SM2 \"" + std::string(95, 'w') + "\"",
                     "SM3 \"" + std::string(80, 'w') + "\\r\\n\"", "SM4 \"Name: %-74s!\"",
                     "SM5 \"" + std::string(60, 'w') + "\\r" + std::string(60, 'v') + "\"",
                     "SM6 \"\\033[1m" + std::string(79, 'w') + "\\033[0m\"",
                     "SM7 \"\\t\\t\\t\\t\\t\\t\\t\\t\\tWort\\b\\b\\b\\bWORT\"",
                     "SM8 \"\\t\\t\\t\\t\\t\\t\\t\\t\\t\\tW\"", "SM9 \"%d" + std::string(80, 'w') + "\""}),
     .reference = crlf_lines({"SM1 \"Short\\r\\n\"", "SM2 \"" + std::string(90, 'e') + "\"",
                              "SM3 \"x\\r\\n\"", "SM4 \"Nom: %-74s!\"", "SM5 Short",
                              "SM6 \"\\033[1mShort\\033[0m\"", "SM7 Short", "SM8 Short", "SM9 \"%d\""}),
     .err = {"T.LXT:1: warning: SM1: the string reaches column 81, past the screen's 80 columns, where the "
             "reference's reaches column 5 (line 1): the board wraps it",
             "T.LXT:4: warning: SM4: the string reaches column 81, past the screen's 80 columns, where the "
             "reference's reaches column 80 (line 4): the board wraps it",
             "T.LXT:8: warning: SM8: the string reaches column 81, past the screen's 80 columns, where the "
             "reference's reaches column 5 (line 8): the board wraps it"},
     .status = 0},
    {.name = "--strict fails on a warning",
     .source = crlf_lines({"XM1 x"}),
     .options = {"--strict"},
     .err =
         {"T.LXT:1: warning: line of no table: the first token \"XM1\" does not begin with S, C or N, so the "
          "compiler skips the line"},
     .status = 1},
};

// Runs the whole table in one directory. The checks are EXPECTs, so a failing case does not keep
// the later ones from running.
TEST_F(Check, EachFindingAlone) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Replaces the source of the case before.
    write("T.LXT", c.source);
    std::vector<std::string> args = c.options;
    args.push_back("T.LXT");
    // The reference goes behind the source, as the command line wants it. An R.LXT left by an
    // earlier case does no harm: a case without a reference does not name it.
    if (!c.reference.empty()) {
      write("R.LXT", c.reference);
      args.push_back("R.LXT");
    }
    const support::RunResult r = check(args);
    // The whole of standard error is compared, so a finding too many, one missing or two in the
    // wrong order fail the case as surely as a wrong text.
    EXPECT_EQ(r.err, lines(c.err));
    EXPECT_EQ(r.status, c.status);
    // Asks just for the summary line to be there; its counts are compared in StatisticsPerTable
    // and in the tests of the example.
    EXPECT_NE(r.out.find("T.LXT: "), std::string::npos) << r.out;
  }
}

// The N line of the reference belongs to both tables, so the SM table is measured against four IDs
// (1, 2, 3, 5) and the CM table against one (5). SM1 is translated, SM2 identical, SM3 and SM5
// missing and SM4 extra: 1 of 4 is 25.0%. The four warnings are SM4 and CM9 extra, SM3 and NM5
// missing; --allow-same silences SM2.
TEST_F(Check, StatisticsPerTable) {
  write("T.LXT", crlf_lines({"SM1 Eins", "SM2 Two", "SM4 Vier", "CM9 x"}));
  write("R.LXT", crlf_lines({"SM1 One", "SM2 Two", "SM3 Three", "NM5 Both"}));
  const support::RunResult r = check({"T.LXT", "R.LXT", "--allow-same"});
  EXPECT_EQ(r.out,
            "SM table: 1 translated, 2 missing, 1 identical, 1 extra (25.0% translated)\r\n"
            "CM table: 0 translated, 1 missing, 0 identical, 1 extra (0.0% translated)\r\n"
            "T.LXT: 0 errors, 4 warnings\r\n");  // NM5 is missing once, not per table
  // Now the reference has no line for the CM table: there is nothing to take a share of, and words
  // stand in place of the percentage. The SM table has 1 of 3 translated, 33.3%.
  write("R.LXT", crlf_lines({"SM1 One", "SM2 Zwei", "SM3 Drei"}));
  write("T.LXT", crlf_lines({"SM1 Eins", "SM2 Zwei", "SM3 Drei"}));
  EXPECT_EQ(check({"T.LXT", "R.LXT", "--allow-same"}).out,
            "SM table: 1 translated, 0 missing, 2 identical, 0 extra (33.3% translated)\r\n"
            "CM table: 0 translated, 0 missing, 0 identical, 0 extra (no IDs in the reference)\r\n"
            "T.LXT: 0 errors, 0 warnings\r\n");
}

// ---------------------------------------------------------------------------
// The string area, against the real compiler on both sides of its edge: each
// string takes its decoded length and a terminator, a repeated ID takes room
// twice, N lines take room in both tables.

// One line of comment, then strings of 99 decoded bytes (an escape decodes to
// one), 100 bytes each with the terminator, as N lines; then one S line whose
// string takes `extra` bytes, for ID `id`.
std::string filling_source(uint32_t strings, uint32_t extra, uint16_t id) {
  std::string source = "; fills the string area\r\n";
  // The four characters of the octal escape become one byte: 102 characters in the source, 99
  // bytes decoded. A count of source characters would come out too high and miss the edge.
  const std::string text = "\\101" + std::string(98, 'x');
  // The IDs run from 0 to strings - 1, so 0 as the last line's `id` repeats one, while 999 is new
  // as long as there are fewer than 1000 strings.
  for (uint32_t i = 0; i < strings; ++i) source += "NM" + std::to_string(i) + " \"" + text + "\"\r\n";
  // `extra` includes the terminator, hence one letter less. It must be at least 1, since an
  // unsigned 0 would wrap round. As an S line it takes room in the SM table alone, so the CM table
  // stays below its edge and adds no finding.
  return source + "SM" + std::to_string(id) + " \"" + std::string(extra - 1, 'y') + "\"\r\n";
}

// Built front to back: inserting the commas into the digits trips a false
// -Wrestrict of g++ 12 inside std::string when optimising.
std::string grouped(uint32_t n) {
  const std::string digits = std::to_string(n);
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in front of a digit when the digits still to come, this one included, are a
    // multiple of three: 18001 gets it at i = 2 with three left, giving 18,001. Without i > 0 a
    // number of six digits would begin with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

// Gives the same source to check and to a compiler with the same work area, first filling the
// string area to its last byte and then going one byte over. Check must report an overflow exactly
// where the compiler gives up.
TEST_F(Check, TheStringAreaAgreesWithTheCompiler) {
  // `area` is the work area of `program`, and `options` tell check the same figure; the three have
  // to agree, or the two programs are measured by different edges.
  struct Row {
    const char* program;
    uint32_t area;
    std::vector<std::string> options;
  };
  // The first two rows try both spellings of the option on one build. The third gives no option,
  // so check's own default has to be LANGCOMP_WORK_AREA_BYTES.
  const Row rows[] = {
      {.program = LANGCOMP_W20000_PATH, .area = 20000, .options = {"--work-area", "20000"}},
      {.program = LANGCOMP_W20000_PATH, .area = 20000, .options = {"--work-area=20000"}},
      {.program = LANGCOMP_PATH, .area = LANGCOMP_WORK_AREA_BYTES, .options = {}},
  };
  box_.put_system_file();
  for (const Row& row : rows) {
    // 2000 bytes of the work area are not for strings: 20,000 leaves 18,000, the figure the
    // finding names.
    const uint32_t capacity = row.area - 2000;
    // For 18,000 bytes that makes 179 strings, 17,900 bytes, with 100 left for the last line,
    // which is number 181. At most 199 can be left, so the last line stays well below the 255
    // characters at which it would be cut.
    const uint32_t strings = capacity / 100 - 1;  // room left for the last line: 100 to 199 bytes
    const uint32_t left = capacity - 100 * strings;
    const uint32_t last_line = strings + 2;
    struct Last {
      uint32_t extra;
      uint16_t id;
    };
    // An exact fit, one byte over, and one byte over on an ID already given. The last shows that
    // the later string does not take the earlier one's room: if those 100 bytes came back, the
    // line would fit.
    for (const Last last : {Last{left, 999}, Last{left + 1, 999}, Last{left + 1, 0}}) {
      SCOPED_TRACE(std::to_string(row.area) + " " + std::to_string(last.extra) + " SM" +
                   std::to_string(last.id));
      write("FILL.LXT", filling_source(strings, last.extra, last.id));
      std::vector<std::string> args = row.options;
      args.push_back("FILL.LXT");
      const support::RunResult checked = check(args);
      const support::RunResult compiled = run(row.program, {"FILL"});
      // The one prediction both programs are held to: the compiler's status and message, and
      // check's finding below.
      const bool fits = last.extra <= left;
      EXPECT_EQ(compiled.status, fits ? 0 : 2) << compiled.out;
      EXPECT_EQ(compiled.out.find("OOPS -- Total size of text strings is too large!") != std::string::npos,
                !fits);
      // Built up in the order of the findings on the same line: first the repeated ID, then the
      // overflow. It stays empty for the exact fit, which then also demands status 0.
      std::string expected;
      const std::string at =
          "FILL.LXT:" + std::to_string(last_line) + ": error: SM" + std::to_string(last.id);
      if (last.id == 0) {
        expected +=
            at +
            ": ID 0 of the SM table given twice (first on line 2): the later string wins, both take room\n";
      }
      if (!fits) {
        // The sum is capacity + 1 because the rows that do not fit go over by exactly one byte:
        // 18,001 of 18,000 for the small build.
        expected += at + ": the SM table's strings no longer fit: " + grouped(capacity + 1) +
                    " bytes with this one, the string area holds " + grouped(capacity) + " (work area " +
                    grouped(row.area) + "): the compiler gives up here\n";
      }
      EXPECT_EQ(checked.err, expected);
      EXPECT_EQ(checked.status, expected.empty() ? 0 : 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Command lines not understood, and files that cannot be read: status 2.

TEST_F(Check, CommandLinesNotUnderstood) {
  // A source that can be read and has no findings, so that status 2 can come from the command line
  // alone.
  write("T.LXT", "SM1 x\r\n");
  // `first_line` is the message without its LF; the usage lines follow it in each row.
  struct Row {
    std::vector<std::string> args;
    std::string first_line;
  };
  // 19999 and 65534 lie one outside each end of the range. "2e4" must not pass as the 2 it begins
  // with, and 4294987296 would become an acceptable 20000 if it were cut to 32 bits. A value that
  // is missing and one that is empty are both shown as (none).
  const std::vector<Row> rows{
      {.args = {}, .first_line = "langtool: check: no SOURCE to check"},
      {.args = {"--strict"}, .first_line = "langtool: check: no SOURCE to check"},
      {.args = {"--frob", "T.LXT"}, .first_line = "langtool: check: unknown option --frob"},
      {.args = {"-s", "T.LXT"}, .first_line = "langtool: check: unknown option -s"},
      {.args = {"T.LXT", "--work-area"},
       .first_line =
           "langtool: check: --work-area needs the work area of a build in bytes, 20000 to 65533: (none)"},
      {.args = {"--work-area", "19999", "T.LXT"},
       .first_line =
           "langtool: check: --work-area needs the work area of a build in bytes, 20000 to 65533: 19999"},
      {.args = {"--work-area=65534", "T.LXT"},
       .first_line =
           "langtool: check: --work-area needs the work area of a build in bytes, 20000 to 65533: 65534"},
      {.args = {"--work-area", "2e4", "T.LXT"},
       .first_line =
           "langtool: check: --work-area needs the work area of a build in bytes, 20000 to 65533: 2e4"},
      {.args = {"--work-area", "4294987296", "T.LXT"},  // 2^32 + 20000
       .first_line = "langtool: check: --work-area needs the work area of a build in bytes, 20000 to 65533: "
                     "4294987296"},
      {.args = {"--work-area=", "T.LXT"},
       .first_line =
           "langtool: check: --work-area needs the work area of a build in bytes, 20000 to 65533: (none)"},
      {.args = {"T.LXT", "T.LXT", "T.LXT"},
       .first_line = "langtool: check: more than SOURCE and REFERENCE given: T.LXT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const support::RunResult r = check(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, row.first_line + "\n" + kUsageLine);
    // Nothing is checked after such a mistake, so there are no statistics and no summary, even
    // where T.LXT is named.
    EXPECT_EQ(r.out, "");
  }
  // Behind "--" every word is a file name.
  const support::RunResult named = check({"--", "--strict"});
  // As a file name --strict is merely missing: status 3 and no usage lines, where the same word as
  // an option gave status 2 for want of a SOURCE.
  EXPECT_EQ(named.status, 3);
  EXPECT_EQ(named.err,
            "langtool: check: --strict: cannot be opened as a file (missing, unreadable or a directory)\n");
  // The upper end of the range is accepted. Compared with itself T.LXT has one identical string,
  // which --allow-same silences, so --strict finds nothing to fail on.
  EXPECT_EQ(check({"--work-area", "65533", "--strict", "--allow-same", "T.LXT", "T.LXT"}).status, 0);
}

TEST_F(Check, FilesThatCannotBeRead) {
  write("T.LXT", "SM1 x\r\n");
  // A directory is a case of its own beside a missing file: on Linux it can be opened for reading
  // with fopen, and the failure comes at the first read.
  std::filesystem::create_directory(box_.file("DIR.LXT"));
  struct Row {
    std::vector<std::string> args;
    std::string unreadable;
  };
  // The bad name stands as the source or as the reference, beside a good file on either side. The
  // message has to name the file that failed, not simply the first one.
  const std::vector<Row> rows{
      {.args = {"NONE.LXT"}, .unreadable = "NONE.LXT"},
      {.args = {"DIR.LXT"}, .unreadable = "DIR.LXT"},
      {.args = {"T.LXT", "NONE.LXT"}, .unreadable = "NONE.LXT"},
      {.args = {"T.LXT", "DIR.LXT"}, .unreadable = "DIR.LXT"},
      {.args = {"NONE.LXT", "T.LXT"}, .unreadable = "NONE.LXT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const support::RunResult r = check(row.args);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "langtool: check: " + row.unreadable +
                         ": cannot be opened as a file (missing, unreadable or a directory)\n");
    // Also with a readable source and an unreadable reference: check prints no summary for the
    // half it could have done.
    EXPECT_EQ(r.out, "");
  }
}

// ---------------------------------------------------------------------------
// lxt(5) installs in section 5 beside the programs' pages.

TEST(CheckManPage, LxtInstallsInSectionFive) {
  // Installs under a directory of the test's own, so the page found there comes from this run and
  // not from an earlier installation.
  support::TempDir prefix;
  const support::RunResult r =
      support::run(CHECK_CMAKE, {"--install", CHECK_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string installed = prefix.file("share/man/man5/lxt.5");
  const std::string source = support::read_file(std::string(CHECK_MAN_DIR) + "/lxt.5");
  // Makes sure there is a page to compare with; otherwise an empty text on both sides would pass
  // as equal.
  ASSERT_FALSE(source.empty());
  // The page may be installed plain or compressed. The compressed one is unpacked to standard
  // output with -dc, so both ways compare the same text with the source.
  if (support::file_exists(installed + ".gz")) {
    EXPECT_EQ(support::run(CHECK_GZIP, {"-dc", installed + ".gz"}).out, source);
  } else {
    EXPECT_EQ(support::read_file(installed), source);
  }
}

}  // namespace
