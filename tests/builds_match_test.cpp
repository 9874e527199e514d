// The two builds give the same answers: every step of a day's work on the
// bundled example (examples/) runs once with this build's programs and once
// with those of VORN_WINDOWS_PROGRAMS (the Windows cross build, through
// Wine), each in a fresh directory; after each step the status, standard
// output, standard error and every file in the directory must be the same
// bytes. Without VORN_WINDOWS_PROGRAMS there is nothing to compare with, and
// the test skips, saying so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;

enum class Tool { langcomp, siglist, langtool };

struct Programs {
  std::string langcomp, siglist, langtool;
  const std::string& of(Tool tool) const {
    return tool == Tool::langcomp ? langcomp : tool == Tool::siglist ? siglist : langtool;
  }
};

const Programs kThisBuild{THIS_LANGCOMP_PATH, THIS_SIGLIST_PATH, THIS_LANGTOOL_PATH};
const Programs kOtherBuild{OTHER_LANGCOMP_PATH, OTHER_SIGLIST_PATH, OTHER_LANGTOOL_PATH};

struct Step {
  Tool tool;
  std::vector<std::string> args;
  int status;             // this build's, so that no step passes by failing alike in both
  bool needs_po = false;  // po and update need the PO bridge in both builds
};

// What one step left: its run, and every file of the directory by name.
struct Outcome {
  support::RunResult run;
  std::map<std::string, std::string> files;
};

// A translation of part of the example, with the slips a translator makes:
// an ID the reference lacks, a string left in English, a lost line break.
const char kGerman[] =
    "; German, in part\r\n"
    "NM001 Ja\r\n"
    "NM002 Nein\r\n"
    "NM003 \"Weiter (J/n/=)? \"\r\n"
    "NM005 \"Please wait...\"\r\n"
    "NM006 \"Keine Zeit mehr!\"\r\n"
    "SM007 \"\\r\\nWillkommen im Vorn-Brett!\\r\\n\"\r\n"
    "SM008 \"Ihr Vorname: \"\r\n"
    "SM099 \"Nicht in der Vorlage\"\r\n";

// A source the compiler stops on: an ID out of range.
const char kBroken[] =
    "SM001 \"fine\"\r\n"
    "SM1001 \"too high\"\r\n";

// The example's next version, for update: one string changed, one gone, one new.
std::string next_reference(std::string english) {
  const auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = english.find(from);
    if (at != std::string::npos) english.replace(at, from.size(), to);
  };
  replace("SM008 \"Your first name: \"", "SM008 \"Your first name, please: \"");
  replace("SM009 \"Your last name: \"\n", "");
  english += "SM044 \"A new string\"\n";
  return english;
}

const std::vector<Step>& steps() {
  static const std::vector<Step> kSteps = {
      {Tool::langtool, {"--version"}, 0},
      {Tool::langtool, {"--help"}, 0},
      {Tool::langcomp, {"--version"}, 0},
      {Tool::siglist, {"--help"}, 0},
      {Tool::langtool, {"check", "english.lxt"}, 0},
      {Tool::langtool, {"check", "--strict", "german.lxt", "english.lxt"}, 1},
      {Tool::langcomp, {"english"}, 0},
      {Tool::langcomp, {"german"}, 0},
      {Tool::langcomp, {"missing"}, 1},
      {Tool::langcomp, {"broken"}, 2},
      {Tool::langcomp, {}, 1},
      {Tool::siglist, {}, 1},
      {Tool::langtool, {"frobnicate"}, 2},
      {Tool::langtool,
       {"verify", "ENGLISH.SLN", "ENGLISH.CLN", "GERMAN.SLN", "GERMAN.CLN", "missing.SLN"},
       3},
      {Tool::langtool, {"dump", "ENGLISH"}, 0},
      {Tool::langtool, {"compare", "english.lxt", "german.lxt"}, 1},
      {Tool::langtool, {"show", "--plain", "english.lxt", "SM7", "SM18", "NM4"}, 0},
      {Tool::langtool, {"report", "german.lxt", "english.lxt", "-o", "german.html"}, 0},
      {Tool::langtool, {"report", "--json", "english.lxt"}, 0},
      {Tool::siglist, {"demo.c"}, 0},
      {Tool::siglist, {"--lex", "demo.c", "missing.c"}, 1},
      {Tool::siglist, {"--proto", "demo.c"}, 0},
      {Tool::siglist, {"--proto", "--extern", "--line", "demo.c"}, 0},
      {Tool::langtool, {"po", "export", "english.lxt", "-o", "english.pot"}, 0, true},
      {Tool::langtool,
       {"po", "export", "english.lxt", "german.lxt", "--language", "de", "-o", "de.po"},
       0,
       true},
      {Tool::langtool, {"po", "import", "de.po", "english.lxt", "-o", "DE.LXT"}, 0, true},
      {Tool::langtool, {"po", "import", "de.po", "english.lxt", "-o", "DE2.LXT", "--use-fuzzy"}, 0, true},
      {Tool::langcomp, {"de"}, 0, true},
      {Tool::langtool, {"update", "german.lxt", "english.lxt", "next.lxt", "-o", "german-next.lxt"}, 0, true},
      {Tool::langtool, {"po", "export", "next.lxt", "german-next.lxt", "--previous", "english.lxt"}, 0, true},
  };
  return kSteps;
}

std::string command_line(const Step& step) {
  std::string line = step.tool == Tool::langcomp  ? "langcomp"
                     : step.tool == Tool::siglist ? "siglist"
                                                  : "langtool";
  for (const std::string& arg : step.args) line += " " + arg;
  return line;
}

std::map<std::string, std::string> files_of(const support::Sandbox& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir.path()).string()] = support::read_file(entry.path().string());
  }
  return files;
}

// The steps in order in one fresh directory, with `programs`.
std::vector<Outcome> work_through(const Programs& programs) {
  support::Sandbox dir;
  for (const char* name : {"english.lxt", "vorn.sys", "demo.c"})
    dir.write(name, support::read_file(std::string(BUILDS_EXAMPLES) + "/" + name));
  dir.write("german.lxt", kGerman);
  dir.write("broken.lxt", kBroken);
  dir.write("next.lxt", next_reference(support::read_file(std::string(BUILDS_EXAMPLES) + "/english.lxt")));
  std::vector<Outcome> outcomes;
  for (const Step& step : steps()) {
    if (step.needs_po && !VORN_HAVE_PO) continue;
    Outcome outcome;
    outcome.run = dir.run(programs.of(step.tool), step.args);
    outcome.files = files_of(dir);
    outcomes.push_back(outcome);
  }
  return outcomes;
}

TEST(BuildsMatch, EveryStepOnTheBundledExampleGivesTheSameBytes) {
  if (kOtherBuild.langcomp.empty())
    GTEST_SKIP() << "no other build to compare with: configure with -DVORN_WINDOWS_PROGRAMS=<the Windows "
                    "cross build's folder>";
  // The PO files' dates: the same in both runs, whenever the minute turns.
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  const std::vector<Outcome> mine = work_through(kThisBuild);
  const std::vector<Outcome> theirs = work_through(kOtherBuild);
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(mine.size(), theirs.size());
  size_t at = 0;
  for (const Step& step : steps()) {
    if (step.needs_po && !VORN_HAVE_PO) continue;
    SCOPED_TRACE(command_line(step));
    const Outcome& a = mine[at];
    const Outcome& b = theirs[at];
    ++at;
    EXPECT_EQ(a.run.status, step.status) << a.run.err;
    EXPECT_FALSE(b.run.timed_out);
    EXPECT_EQ(a.run.status, b.run.status);
    EXPECT_EQ(a.run.out, b.run.out);
    EXPECT_EQ(a.run.err, b.run.err);
    std::vector<std::string> names_a, names_b;
    for (const auto& [name, bytes] : a.files) names_a.push_back(name);
    for (const auto& [name, bytes] : b.files) names_b.push_back(name);
    EXPECT_EQ(names_a, names_b) << "the files in the directory";
    for (const auto& [name, bytes] : a.files) {
      const auto other = b.files.find(name);
      if (other != b.files.end()) {
        EXPECT_EQ(bytes, other->second) << name;
      }
    }
  }
}

}  // namespace

namespace {

// Absolute Linux paths as arguments: under Wine they are paths on the
// current drive, which is Z:, the root of the Linux tree, so they name the
// same files, and every line that shows a name shows it as it was given.
TEST(BuildsMatch, AbsolutePathsNameTheSameFiles) {
  if (kOtherBuild.langcomp.empty())
    GTEST_SKIP() << "no other build to compare with: configure with -DVORN_WINDOWS_PROGRAMS=<the Windows "
                    "cross build's folder>";
  support::Sandbox dir;
  dir.write("vorn.sys", support::kAcceptedSystemFile);
  dir.write("src/demo.c", support::read_file(std::string(BUILDS_EXAMPLES) + "/demo.c"));
  dir.write("src/english.lxt", kGerman);
  const std::string src = dir.file("src");
  const std::vector<Step> absolute = {
      {Tool::siglist, {"--lex", src + "/demo.c", src + "/missing.c"}, 1},
      {Tool::siglist, {src + "/DEMO.C"}, 0},
      {Tool::langtool, {"check", src + "/english.lxt"}, 0},
      {Tool::langtool, {"verify", src + "/ENGLISH.SLN"}, 0},
  };
  const support::RunResult compiled = dir.run(kThisBuild.langcomp, {src + "/english"});
  ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
  for (const Step& step : absolute) {
    SCOPED_TRACE(command_line(step));
    const support::RunResult mine = dir.run(kThisBuild.of(step.tool), step.args);
    const support::RunResult theirs = dir.run(kOtherBuild.of(step.tool), step.args);
    EXPECT_EQ(mine.status, step.status) << mine.err;
    EXPECT_EQ(mine.status, theirs.status);
    EXPECT_EQ(mine.out, theirs.out);
    EXPECT_EQ(mine.err, theirs.err);
  }
  // The compiler, named by its absolute path, writes beside the source.
  const std::string tables = dir.read("src/ENGLISH.SLN") + dir.read("src/ENGLISH.CLN");
  const support::RunResult again = dir.run(kOtherBuild.langcomp, {src + "/english"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, compiled.out);
  EXPECT_EQ(dir.read("src/ENGLISH.SLN") + dir.read("src/ENGLISH.CLN"), tables);
}

}  // namespace
