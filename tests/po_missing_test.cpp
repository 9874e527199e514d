// langtool built without libgettextpo: every other command works, and po
// says on standard error what the build lacks and how to get it, exits 1 and
// writes nothing, whatever its words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Runs a langtool that lacks the PO bridge in fresh temporary directories and compares status and
// output. One test sends three po command lines and expects the same refusal each time; the other
// shows that check is unaffected.
const std::string kLangtool = LANGTOOL_WITHOUT_PO_PATH;
// Compared whole with standard error, hence bare newlines and no CRLF.
const std::string kMissing =
    "langtool: po: this langtool was built without the PO bridge (libgettextpo was not found);\n"
    "install libgettextpo-dev (scripts/setup.sh does) and configure again\n";

TEST(PoMissing, SaysWhatTheBuildLacksAndFails) {
  const std::vector<std::vector<std::string>> rows = {
      {"po"},
      {"po", "export", "english.lxt", "-o", "out.pot"},
      {"po", "import", "de.po", "english.lxt", "-o", "GERMAN.LXT"},
  };
  for (const auto& args : rows) {
    // The row with "po" alone has no second word to name the trace by.
    SCOPED_TRACE(args.size() > 1 ? args[1] : "po alone");
    support::TempDir dir;
    // Both inputs exist, so the refusal cannot come from a missing file.
    support::write_file(dir.file("english.lxt"), "SM1 \"Hello\"\r\n");
    support::write_file(dir.file("de.po"), "msgid \"\"\nmsgstr \"\"\n");
    support::RunOptions options;
    options.cwd = dir.path();
    const support::RunResult r = support::run(kLangtool, args, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kMissing);
    // Checked after each row, including those that name no such output.
    EXPECT_FALSE(support::file_exists(dir.file("out.pot")));
    EXPECT_FALSE(support::file_exists(dir.file("GERMAN.LXT")));
  }
}

TEST(PoMissing, TheOtherCommandsStillWork) {
  support::TempDir dir;
  support::write_file(dir.file("english.lxt"), "SM1 \"Hello\"\r\n");
  support::RunOptions options;
  options.cwd = dir.path();
  const support::RunResult r = support::run(kLangtool, {"check", "english.lxt"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "english.lxt: 0 errors, 0 warnings\r\n");
}

}  // namespace
