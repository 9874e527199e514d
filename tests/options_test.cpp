// End to end: --help and --version of langcomp and langtool print their exact
// texts with status 0 and touch no file; langtool's short answers to a
// command line it does not understand; and every word that is not exactly an
// option keeps the meaning it had.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace {

using support::crlf;

// Runs the built langcomp and langtool programs inside a sandbox directory and compares exit
// status, standard output and standard error with texts spelled out here. A table of command lines
// drives the first test, which also photographs the directory before and after each run to show
// that nothing was written. The later tests cover the border between an option and an ordinary
// word: a very long unknown word, language names that begin with a dash, and real files named like
// an option. Expected standard output has CRLF line ends, while expected standard error has bare
// newlines, so the two kinds of text must not be built the same way.
const std::string kLangcomp = LANGCOMP_PATH;
// This build and the next stand on either side of the smallest work area that runs: 20,000 bytes
// gets the ordinary version text, 19,999 the "too small to run" one.
const std::string kLangcompW20000 = LANGCOMP_W20000_PATH;
const std::string kLangcompW19999 = LANGCOMP_W19999_PATH;
const std::string kLangtool = LANGTOOL_PATH;
const std::string kVersion = VORN_VERSION;
const std::string kIdentity = LANGCOMP_IDENTITY;

// "%,lu": digits grouped in threes.
std::string grouped(uint32_t value) {
  // Commas go in from the right, so an insertion never shifts a position still to be visited:
  // 1234567 becomes 1234,567 at 4, then 1,234,567 at 1.
  std::string digits = std::to_string(value);
  // The index is signed because a number of one or two digits starts below zero and must skip the
  // loop; unsigned, it would wrap to a huge position. Three digits start at 0, so no leading comma
  // appears.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

std::string langcomp_version(uint32_t work_area) {
  // The share for strings is the work area less 2,000 bytes, so 20000 gives "20,000 bytes (18,000
  // for strings)". The subtraction is unsigned: a value below 2,000 would wrap. The 19,999 row
  // spells out its own text, since that answer has no share for strings.
  return crlf("langcomp (vorn-tools) " + kVersion + "\nCompiler identity: \"" + kIdentity +
              "\"\nWork area: " + grouped(work_area) + " bytes (" + grouped(work_area - 2000) +
              " for strings)\n");
}

// The help texts are written out in full and compared whole, so a change of wording or spacing in
// a program has to be made here as well.
const std::string kLangcompHelp = crlf(
    "Usage: langcomp NAME\n"
    "       langcomp --help | --version\n"
    "\n"
    "Compiles the Vorn language source NAME.LXT into its two string table files,\n"
    "NAME.SLN (the S table) and NAME.CLN (the C table), and writes what it reports\n"
    "to the log NAME.LOG as well. NAME is cut at the first dot of its file name and\n"
    "upper-cased; its files lie beside it. The Vorn system file vorn.sys must be in\n"
    "the current directory.\n"
    "\n"
    "  --help     prints this text\n"
    "  --version  prints the version, the compiler identity and the work area\n"
    "\n"
    "Exit status: 0 both tables compiled and sealed, 1 a fatal stop (memory, the\n"
    "name, vorn.sys, the source, or a table file that cannot be created or put in\n"
    "place), 2 a pass gave up (\"I give up!\"). A failed run leaves the previous\n"
    "NAME.SLN and NAME.CLN as they were; standard error says why it failed.\n");

// Expected for both --help and -h; the texts for a single command's --help follow as constants of
// their own.
const std::string kLangtoolHelp = crlf(
    "Usage: langtool verify FILE...\n"
    "       langtool dump NAME\n"
    "       langtool compare REF OTHER\n"
    "       langtool check [--strict] [--allow-same] [--work-area N] [--charset NAME] SOURCE [REFERENCE]\n"
    "       langtool po export REFERENCE [TRANSLATION [--previous OLD_REFERENCE]] [-o FILE]\n"
    "                          [--charset NAME] [--language CODE]\n"
    "       langtool po import FILE.po REFERENCE -o NAME.LXT [--charset NAME] [--use-fuzzy]\n"
    "       langtool update TRANSLATION OLD_REFERENCE NEW_REFERENCE [-o FILE | -U]\n"
    "       langtool report [--json] SOURCE [REFERENCE] [-o FILE]\n"
    "       langtool show [--plain] SOURCE ID...\n"
    "       langtool COMMAND --help\n"
    "       langtool --help | --version\n"
    "\n"
    "  verify   checks compiled string table files (NAME.SLN, NAME.CLN): one line\n"
    "           per file, OK with its highest ID, string count and size, or the\n"
    "           first fault with its byte offset\n"
    "  dump     writes a language source made from NAME.SLN and NAME.CLN to\n"
    "           standard output; compiled again, it gives every ID its string\n"
    "  compare  lists per table the IDs that the language source OTHER lacks\n"
    "           against REF, the IDs it adds, and those with the same string\n"
    "  check    reports the slips in a language source as FILE:LINE: error: or\n"
    "           warning: lines on standard error, and against REFERENCE\n"
    "           directives, line breaks, missing, extra and untranslated strings\n"
    "           with statistics per table\n"
    "  po       export writes a PO template of REFERENCE (or a PO file of\n"
    "           TRANSLATION against it) for PO editors and msgmerge; import\n"
    "           writes the PO file's translations into a copy of REFERENCE\n"
    "  update   brings TRANSLATION from OLD_REFERENCE to NEW_REFERENCE: new IDs\n"
    "           and changed English marked for review, dropped IDs removed\n"
    "  report   writes one self-contained HTML page: every string as the\n"
    "           callers' screen shows it, check's findings and the progress\n"
    "           per table (--json: the same facts as JSON)\n"
    "  show     shows strings of SOURCE (SM42, CM7, NM1) as the callers' screen\n"
    "           shows them: colours on a terminal, plain text with --plain\n"
    "\n"
    "Errors and warnings go to standard error, as FILE:LINE: error: TEXT where a\n"
    "line is known and as langtool: COMMAND: TEXT otherwise.\n"
    "\n"
    "Exit status:\n"
    "  0  all went well\n"
    "  1  differs or has errors: see each command's --help\n"
    "  2  the command line was not understood\n"
    "  3  an input cannot be read: missing, unreadable, a directory, or a read\n"
    "     failed before its end\n"
    "  4  an output cannot be written, standard output included\n");

// Also expected when an operand follows --help. SetUp compiles nothing, so the ENGLISH.SLN named
// in that row has no table behind it, and status 0 shows that help wins before operands are
// opened.
const std::string kVerifyHelp = crlf(
    "Usage: langtool verify FILE...\n"
    "\n"
    "Checks each compiled string table file (NAME.SLN, NAME.CLN) against the\n"
    "table layout and its CRC, and prints one line per file: OK with its highest\n"
    "ID, string count and size, or the byte offset and kind of its first fault.\n"
    "\n"
    "Exit status:\n"
    "  0  every file passed\n"
    "  1  a file failed its check\n"
    "  2  the command line was not understood\n"
    "  3  an input cannot be read: missing, unreadable, a directory, or a read\n"
    "     failed before its end\n"
    "  4  an output cannot be written, standard output included\n");

const std::string kDumpHelp = crlf(
    "Usage: langtool dump NAME\n"
    "\n"
    "Writes to standard output a language source made from NAME.SLN and\n"
    "NAME.CLN (either may be missing, not both); compiled again with langcomp,\n"
    "it gives every ID its string. NAME is cut at the first dot of its file\n"
    "name, as langcomp cuts it. What it found goes into comment lines; its\n"
    "errors go to standard error as well.\n"
    "\n"
    "Exit status:\n"
    "  0  every string written\n"
    "  1  a file failed its check or a string could not be written\n"
    "  2  the command line was not understood\n"
    "  3  an input cannot be read: missing, unreadable, a directory, or a read\n"
    "     failed before its end\n"
    "  4  an output cannot be written, standard output included\n");

const std::string kCompareHelp = crlf(
    "Usage: langtool compare REF OTHER\n"
    "\n"
    "Reads the language sources REF (the reference language) and OTHER (a\n"
    "translation) as langcomp reads them, and lists per table the IDs that\n"
    "OTHER lacks against REF, the IDs it adds, and those with the same string\n"
    "(likely not yet translated).\n"
    "\n"
    "Exit status:\n"
    "  0  OTHER lacks no ID of REF\n"
    "  1  OTHER lacks some\n"
    "  2  the command line was not understood\n"
    "  3  an input cannot be read: missing, unreadable, a directory, or a read\n"
    "     failed before its end\n"
    "  4  an output cannot be written, standard output included\n");

// What standard error gets for a command line not understood.
std::string unknown(const std::string& kind, const std::string& word) {
  // The kind is "command" or "option", and the word comes back quoted in the case it was typed, as
  // in unknown command "VERIFY".
  return "langtool: unknown " + kind + " \"" + word + "\"\nTry \"langtool --help\" for the commands.\n";
}
std::string wrong_count(const std::string& problem, const std::string& usage_line,
                        const std::string& command) {
  // Three lines: the problem, the command's usage and where to read more. For dump with two names
  // they are "langtool: dump: one operand too many: german", "Usage: langtool dump NAME" and "Try
  // "langtool dump --help" for more."
  return "langtool: " + command + ": " + problem + "\nUsage: langtool " + usage_line + "\nTry \"langtool " +
         command + " --help\" for more.\n";
}

// What a directory holds: each entry's name, size, CRC and the time it was last written.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  // Keyed by file name, so two snapshots compare equal whatever order the directory iterator
  // happens to deliver. Subdirectories are not descended into.
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    // An entry that cannot be examined is left out of the map, so it shows up as a difference only
    // if the other snapshot holds it.
    if (stat(entry.path().c_str(), &st) != 0) continue;
    const std::string bytes = support::read_file(entry.path().string());
    // Size and CRC reveal changed contents; the write time, down to nanoseconds, also reveals a
    // file rewritten with the same bytes. The nanoseconds are not padded with zeros, which does no
    // harm because the text is only compared for equality.
    entries[entry.path().filename().string()] =
        std::to_string(bytes.size()) + " bytes, CRC " + std::to_string(support::crc16_xmodem(bytes)) +
        ", written " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return entries;
}

// GoogleTest builds a new fixture object for each test, so each starts with its own sandbox
// holding the system file and english.lxt, and one test's renames or compiled tables cannot reach
// another. Within a single test the runs share that sandbox.
class Options : public testing::Test {
 protected:
  support::Sandbox box_;
  void SetUp() override {
    box_.put_system_file();
    // Having a real source here gives the "touch no file" rows their weight: a program that took
    // "--help english" as a request to compile would have something to work on.
    box_.write("english.lxt", support::read_file(std::string(VORN_EXAMPLES) + "/english.lxt"));
  }
  support::RunResult run(const std::string& program, const std::vector<std::string>& args) {
    return box_.run(program, args);
  }
};

// One command line and the answer it must get. The program is held by pointer to one of the
// constants above, which outlive the rows. Because err defaults to empty, rows that expect success
// leave it out and still demand a silent standard error. Designated initialisers must follow the
// order of the members.
struct OptionRow {
  const char* what;
  const std::string* program;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err = "";
};

TEST_F(Options, PrintTheirTextAndTouchNoFile) {
  // The rows pair each accepted spelling with near misses: -h and --help succeed in langtool,
  // while --HELP is an unknown option and VERIFY an unknown command. A word that starts with
  // dashes is reported as an option, any other as a command. Too few or too many operands get the
  // command's own usage line instead. All misunderstandings end with status 2 and an empty
  // standard output.
  const OptionRow rows[] = {
      {.what = "langcomp --help",
       .program = &kLangcomp,
       .args = {"--help"},
       .status = 0,
       .out = kLangcompHelp},
      {.what = "only the first word counts, as for a name",
       .program = &kLangcomp,
       .args = {"--help", "english"},
       .status = 0,
       .out = kLangcompHelp},
      {.what = "langcomp --version",
       .program = &kLangcomp,
       .args = {"--version"},
       .status = 0,
       .out = langcomp_version(LANGCOMP_WORK_AREA_BYTES)},
      {.what = "the work area is the program's own",
       .program = &kLangcompW20000,
       .args = {"--version"},
       .status = 0,
       .out = langcomp_version(20000)},
      {.what = "a work area too small to run is said to be so",
       .program = &kLangcompW19999,
       .args = {"--version"},
       .status = 0,
       .out = crlf("langcomp (vorn-tools) " + kVersion + "\nCompiler identity: \"" + kIdentity +
                   "\"\nWork area: 19,999 bytes (too small to run; at least 20,000)\n")},
      {.what = "langtool --help",
       .program = &kLangtool,
       .args = {"--help"},
       .status = 0,
       .out = kLangtoolHelp},
      {.what = "langtool -h", .program = &kLangtool, .args = {"-h"}, .status = 0, .out = kLangtoolHelp},
      {.what = "langtool --version",
       .program = &kLangtool,
       .args = {"--version"},
       .status = 0,
       .out = crlf("langtool (vorn-tools) " + kVersion + "\n")},
      {.what = "verify --help",
       .program = &kLangtool,
       .args = {"verify", "--help"},
       .status = 0,
       .out = kVerifyHelp},
      {.what = "help before operands",
       .program = &kLangtool,
       .args = {"verify", "--help", "ENGLISH.SLN"},
       .status = 0,
       .out = kVerifyHelp},
      {.what = "dump --help",
       .program = &kLangtool,
       .args = {"dump", "--help"},
       .status = 0,
       .out = kDumpHelp},
      {.what = "compare --help",
       .program = &kLangtool,
       .args = {"compare", "--help"},
       .status = 0,
       .out = kCompareHelp},
      {.what = "no command",
       .program = &kLangtool,
       .args = {},
       .status = 2,
       .out = "",
       .err = "langtool: no command given\nTry \"langtool --help\" for the commands.\n"},
      {.what = "an unknown command",
       .program = &kLangtool,
       .args = {"frobnicate", "english.lxt"},
       .status = 2,
       .out = "",
       .err = unknown("command", "frobnicate")},
      {.what = "a command in the wrong case",
       .program = &kLangtool,
       .args = {"VERIFY", "english.lxt"},
       .status = 2,
       .out = "",
       .err = unknown("command", "VERIFY")},
      {.what = "an unknown option",
       .program = &kLangtool,
       .args = {"--frobnicate"},
       .status = 2,
       .out = "",
       .err = unknown("option", "--frobnicate")},
      {.what = "options are whole words",
       .program = &kLangtool,
       .args = {"--HELP"},
       .status = 2,
       .out = "",
       .err = unknown("option", "--HELP")},
      {.what = "verify without files",
       .program = &kLangtool,
       .args = {"verify"},
       .status = 2,
       .out = "",
       .err = wrong_count("too few operands", "verify FILE...", "verify")},
      {.what = "dump with two names",
       .program = &kLangtool,
       .args = {"dump", "english", "german"},
       .status = 2,
       .out = "",
       .err = wrong_count("one operand too many: german", "dump NAME", "dump")},
      {.what = "compare with one source",
       .program = &kLangtool,
       .args = {"compare", "english.lxt"},
       .status = 2,
       .out = "",
       .err = wrong_count("too few operands", "compare REF OTHER", "compare")},
  };
  for (const OptionRow& row : rows) {
    SCOPED_TRACE(row.what);
    // Taken anew for each row, so that a file touched by one run is blamed on that row and not on
    // those after it.
    const auto before = snapshot(box_.path());
    const support::RunResult r = run(*row.program, row.args);
    // These checks do not stop the test, so one run shows each row that fails, named by its trace.
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(snapshot(box_.path()), before);
  }
}

// A long unknown word is named whole, not cut at a print buffer's end.
TEST_F(Options, AnUnknownWordIsNamedWhole) {
  // Without leading dashes the word counts as a command, so the message expected is the one for an
  // unknown command.
  const std::string word(1000, 'x');
  const support::RunResult r = run(kLangtool, {word});
  EXPECT_EQ(r.status, 2);
  // The whole text is compared, so losing even the last of the 1,000 letters, or the hint line
  // after them, fails the test.
  EXPECT_EQ(r.err, unknown("command", word));
}

// Words that merely look like options are language names, as they always were.
TEST_F(Options, OtherWordsAreLanguageNames) {
  // langcomp prints its banner before it looks for the source, so the banner precedes the error in
  // the expected output.
  const std::string banner = support::report_banner(kIdentity);
  struct Row {
    std::string name;
    std::string source;  // the source file the compiler looks for
  };
  // The name is cut at the first dot of its file name, upper-cased and given .LXT: "--help.lxt" is
  // cut to "--help" and becomes "--HELP.LXT". In "./--help" the dot belongs to the directory part,
  // so it does not cut the name and stays in the reported path.
  const Row rows[] = {
      {.name = "-x", .source = "-X.LXT"},
      {.name = "-", .source = "-.LXT"},
      {.name = "--HELP", .source = "--HELP.LXT"},
      {.name = "--versions", .source = "--VERSIONS.LXT"},
      {.name = "--help.lxt", .source = "--HELP.LXT"},
      {.name = "./--help", .source = "./--HELP.LXT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const support::RunResult r = run(kLangcomp, {row.name});
    // None of these sources exists in the sandbox, so a word taken as a name ends in a fatal stop
    // with status 1; taken as an option it would have ended with 0.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + crlf("Can't find \"" + row.source + "\" input file!\n"));
  }
}

// A language literally named --help compiles as ./--help; a table file of
// that name is checked as ./--help, or as any operand but the first.
TEST_F(Options, AFileNamedLikeAnOptionIsReachedWithItsPath) {
  // The file keeps a lower-case name although the compiler upper-cases the one it is given, so the
  // compilation below also requires that a source be found in either case.
  std::filesystem::rename(box_.file("english.lxt"), box_.file("--help.lxt"));
  const support::RunResult compiled = run(kLangcomp, {"./--help"});
  // A failed compilation ends the test here, because the steps below rename and read the tables it
  // should have made.
  ASSERT_EQ(compiled.status, 0) << compiled.out;
  EXPECT_TRUE(support::file_exists(box_.file("--HELP.SLN")));
  EXPECT_TRUE(support::file_exists(box_.file("--HELP.CLN")));

  // The S table now bears exactly the option's spelling, without extension. The C table keeps its
  // name, which the last two runs rely on.
  std::filesystem::rename(box_.file("--HELP.SLN"), box_.file("--help"));
  const support::RunResult by_path = run(kLangtool, {"verify", "./--help"});
  EXPECT_EQ(by_path.status, 0);
  // Only the start of the line is compared, which leaves the ID, count and size free to change
  // with the example source.
  EXPECT_EQ(by_path.out.rfind("./--help: OK: highest ID ", 0), 0u) << by_path.out;
  // The first operand differs from the option in case and extension, so verify goes on to read
  // operands, and --help in second place is a file name.
  const support::RunResult second = run(kLangtool, {"verify", "--HELP.CLN", "--help"});
  EXPECT_EQ(second.status, 0);
  // The line break in front shows that the report on --help is not the first line: the C table was
  // reported before it.
  EXPECT_NE(second.out.find("\r\n--help: OK: highest ID "), std::string::npos) << second.out;
  // After the rename only --HELP.CLN is left under this name, so the dump has to succeed with the
  // S table missing. A line beginning with C shows that strings of the C table were written.
  const support::RunResult dumped = run(kLangtool, {"dump", "./--HELP"});
  EXPECT_EQ(dumped.status, 0);
  EXPECT_NE(dumped.out.find("\r\nC"), std::string::npos) << dumped.out;
}

}  // namespace
