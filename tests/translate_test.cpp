// End-to-end tests of a translator's work through the PO bridge, with
// gettext's own programs as the peers: msginit, msgmerge, msgfmt -c and
// msgcat keep quiet on the exports; the format flags let msgfmt check what
// check checks; changes in the English come out fuzzy or obsolete; import
// gives back the board's bytes exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kLangtool = LANGTOOL_PATH;
const std::string kLangcomp = LANGCOMP_PATH;
const std::string kExamples = LANGTOOL_EXAMPLES;

support::RunResult run_in(const support::TempDir& dir, const std::string& program,
                          const std::vector<std::string>& args) {
  support::RunOptions options;
  options.cwd = dir.path();
  options.timeout_seconds = 60;
  return support::run(program, args, options);
}

// langtool with a fixed clock, so that the header's dates are known.
support::RunResult langtool(const support::TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"SOURCE_DATE_EPOCH=1766361600", kLangtool};
  all.insert(all.end(), args.begin(), args.end());
  return run_in(dir, "/usr/bin/env", all);
}

support::RunResult gettext(const support::TempDir& dir, const std::string& program,
                           const std::vector<std::string>& args) {
  return run_in(dir, "/usr/bin/" + program, args);
}

// The warnings a gettext program printed.
int warnings(const std::string& err) {
  int n = 0;
  for (size_t at = err.find("warning"); at != std::string::npos; at = err.find("warning", at + 1)) ++n;
  return n;
}

// A gettext program that must succeed without a word on standard error
// (msginit's one line that names the file it made aside).
void expect_quiet(const support::TempDir& dir, const std::string& program,
                  const std::vector<std::string>& args) {
  SCOPED_TRACE(program);
  const auto r = gettext(dir, program, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(warnings(r.err), 0) << r.err;
  EXPECT_EQ(r.err, program == "msginit" ? "Created init.po.\n" : "");
}

// Compiles NAME.LXT in dir (beside a vorn.sys the compiler accepts); both
// tables' bytes, S then C.
std::string compiled(const support::TempDir& dir, const std::string& name) {
  support::write_file(dir.file("vorn.sys"), std::string("\x0C\x00", 2));
  const auto r = run_in(dir, kLangcomp, {name});
  EXPECT_EQ(r.status, 0) << r.out;
  return support::read_file(dir.file(name + ".SLN")) + "|" + support::read_file(dir.file(name + ".CLN"));
}

std::string example() { return support::read_file(kExamples + "/english.lxt"); }

// A small translation of the example's first lines, with every kind of
// string: line breaks at either end, a directive, a BEL.
const std::string kGerman =
    "NM001 Ja\r\nNM002 Nein\r\nNM003 \"Mehr (J/n/=)? \"\r\nNM004 \"\\r\\nWeiter mit einer Taste... \"\r\n"
    "SM011 \"\\007Falsches Kennwort, bitte noch einmal.\\r\\n\"\r\n"
    "SM022 \"\\\"%c\\\" steht nicht im Men\\201.\\r\\n\"\r\n";

// --- Quiet tools ----------------------------------------------------------------

TEST(QuietGettext, NoWarningOnTheExampleOrATranslation) {
  support::TempDir dir;
  support::write_file(dir.file("english.lxt"), example());
  support::write_file(dir.file("german.lxt"), kGerman);
  ASSERT_EQ(langtool(dir, {"po", "export", "english.lxt", "-o", "vorn.pot"}).status, 0);
  const auto de =
      langtool(dir, {"po", "export", "english.lxt", "german.lxt", "-o", "de.po", "--language", "de"});
  ASSERT_EQ(de.status, 0) << de.err;
  EXPECT_EQ(de.err, "");
  expect_quiet(dir, "msginit", {"--no-translator", "-i", "vorn.pot", "-l", "de_DE.UTF-8", "-o", "init.po"});
  expect_quiet(dir, "msgcat", {"-o", "/dev/null", "vorn.pot"});
  for (const char* po : {"de.po", "init.po"}) {
    expect_quiet(dir, "msgfmt", {"-c", "-o", "/dev/null", po});
    expect_quiet(dir, "msgcat", {"-o", "/dev/null", po});
    expect_quiet(dir, "msgmerge", {"--quiet", "-o", "/dev/null", po, "vorn.pot"});
    expect_quiet(dir, "msgmerge", {"--quiet", "--previous", "-o", "/dev/null", po, "vorn.pot"});
  }
}

// CR LF is PO's own line break, lone CR and LF and the control bytes gettext
// warns about are control pictures, the others octal escapes: none stands
// raw in the file, and import gives every byte back.
TEST(QuietGettext, LineBreaksAndControlBytesComeBackExactly) {
  support::TempDir dir;
  support::write_file(dir.file("REF.LXT"),
                      "SM001 one\r\nSM002 two\r\nSM003 three\r\nSM004 four\r\nCM005 five\r\n");
  const std::string translation =
      "SM001 \"\\r\\neins\\r\\n\"\r\nSM002 \"zw\\rei\\nzwei\\n\\r\"\r\nSM003 \"\\007\\010\\013\\014drei\"\r\n"
      "SM004 \"\\033[1mvier\\033[0m\\001\\177\\004\"\r\nCM005 \"f\\tnf\\r\\r\\n\"\r\n";
  support::write_file(dir.file("TR.LXT"), translation);
  const auto e = langtool(dir, {"po", "export", "REF.LXT", "TR.LXT", "-o", "tr.po", "--language", "de"});
  ASSERT_EQ(e.status, 0) << e.err;
  const std::string po = support::read_file(dir.file("tr.po"));
  for (const char c : po) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int{c};
  EXPECT_NE(po.find("msgstr \"\"\n\"\\n\"\n\"eins\\n\"\n"), std::string::npos) << po;
  EXPECT_NE(po.find("msgstr \"zw\xE2\x90\x8D"
                    "ei\xE2\x90\x8Azwei\xE2\x90\x8A\xE2\x90\x8D\"\n"),
            std::string::npos);
  EXPECT_NE(po.find("msgstr \"\xE2\x90\x87\xE2\x90\x88\xE2\x90\x8B\xE2\x90\x8C"
                    "drei\"\n"),
            std::string::npos);
  EXPECT_NE(po.find("msgstr \"\\033[1mvier\\033[0m\\001\\177\xE2\x90\x84\"\n"), std::string::npos);
  EXPECT_NE(po.find("msgstr \"f\\tnf\xE2\x90\x8D\\n\"\n"), std::string::npos);
  expect_quiet(dir, "msgcat", {"-o", "/dev/null", "tr.po"});
  const auto i = langtool(dir, {"po", "import", "tr.po", "REF.LXT", "-o", "BACK.LXT"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(i.out, "BACK.LXT: 5 string lines, 5 translated\r\n");
  EXPECT_EQ(compiled(dir, "BACK"), compiled(dir, "TR"));
}

// --- Format flags ---------------------------------------------------------------

struct DirectiveRow {
  const char* english;
  const char* translation;
  bool check_error;  // what check (and so import) says
  bool msgfmt_error;
};

// The table of what agrees: a c-format entry gets msgfmt's check, which
// errs where the board's check errs; msgfmt is stricter where C tells
// numbers apart that the board passes alike (check warns of those).
TEST(FormatFlags, MsgfmtAndImportJudgeTheDirectives) {
  const DirectiveRow rows[] = {
      {"%d calls", "%d Anrufe", false, false},
      {"%d calls", "%s Anrufe", true, true},
      {"%d of %s", "%s von %d", true, true},
      {"%d calls", "Anrufe", true, true},
      {"%ld bytes", "%d Bytes", true, true},
      {"%c key", "%d Taste", true, true},
      {"%5d calls", "%d Anrufe", false, false},  // width: check warns only
      {"%-3lu left", "%-3lu frei", false, false},
      {"%d calls", "%u Anrufe", false, true},  // one number to the board; check warns of the layout
      {"%x hex", "%X hex", false, false},
      {"100%% done", "100%% fertig", false, false},
      {"%,d bytes", "%d Bytes", false, false},  // no-c-format: msgfmt does not look
  };
  for (const DirectiveRow& row : rows) {
    SCOPED_TRACE(std::string(row.english) + " -> " + row.translation);
    support::TempDir dir;
    support::write_file(dir.file("REF.LXT"), std::string("SM001 \"") + row.english + "\"\r\n");
    support::write_file(dir.file("TR.LXT"), std::string("SM001 \"") + row.translation + "\"\r\n");
    support::write_file(dir.file("OUT.LXT"), "old\r\n");
    ASSERT_EQ(langtool(dir, {"po", "export", "REF.LXT", "TR.LXT", "-o", "de.po", "--language", "de"}).status,
              0);
    const auto fmt = gettext(dir, "msgfmt", {"--check-format", "-o", "/dev/null", "de.po"});
    EXPECT_EQ(fmt.status != 0, row.msgfmt_error) << fmt.err;
    const auto r = langtool(dir, {"po", "import", "de.po", "REF.LXT", "-o", "OUT.LXT"});
    EXPECT_EQ(r.status, row.check_error ? 1 : 0) << r.err;
    const std::string out = support::read_file(dir.file("OUT.LXT"));
    if (row.check_error) {
      // The reference's line stays; the finding is at the PO file's line.
      EXPECT_EQ(out, std::string("SM001 \"") + row.english + "\"\r\n");
      EXPECT_EQ(r.err.rfind("de.po:20: error: SM001: the directives ", 0), 0u) << r.err;
      EXPECT_NE(r.out.find("; 1 with a directive error keep the reference's string\r\n"), std::string::npos)
          << r.out;
    } else {
      EXPECT_EQ(out, std::string("SM001 \"") + row.translation + "\"\r\n");
    }
  }
}

TEST(FormatFlags, ExportMarksWhatCReadsAlike) {
  support::TempDir dir;
  support::write_file(dir.file("REF.LXT"), "SM001 \"%d new\"\r\nSM002 \"%,d bytes\"\r\nSM003 \"plain\"\r\n");
  const auto r = langtool(dir, {"po", "export", "REF.LXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("#: REF.LXT:1\n#, c-format\nmsgctxt \"SM001\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("#: REF.LXT:2\n#, no-c-format\nmsgctxt \"SM002\""), std::string::npos);
  EXPECT_NE(r.out.find("#: REF.LXT:3\nmsgctxt \"SM003\""), std::string::npos);
}

// --- Changes in the English -------------------------------------------------------

struct Versions {
  support::TempDir dir;
  Versions() {
    support::write_file(
        dir.file("old.lxt"),
        "SM001 \"Good morning\"\r\nSM002 \"Read which area? \"\r\nSM003 Quit\r\nSM005 Gone\r\n"
        "NM006 both\r\n");
    support::write_file(dir.file("de.lxt"),
                        "SM001 \"Guten Morgen\"\r\nSM002 \"Welches Brett? \"\r\nSM003 Ende\r\nSM005 Weg\r\n"
                        "NM006 beide\r\n");
    support::write_file(dir.file("new.lxt"),
                        "SM001 \"Good morning\"\r\nSM002 \"Read which message area? \"\r\nSM003 Quit\r\n"
                        "SM004 \"New line\"\r\n");
  }
};

TEST(EnglishChanges, PreviousGivesFuzzyAndDroppedIdsAreObsolete) {
  Versions v;
  const auto r = langtool(v.dir, {"po", "export", "new.lxt", "de.lxt", "--previous", "old.lxt", "-o", "de.po",
                                  "--language", "de"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "de.po: 4 entries from new.lxt, 3 of them translated in de.lxt, 1 fuzzy as their English changed; "
      "2 obsolete, the reference lacks them\r\n");
  const std::string po = support::read_file(v.dir.file("de.po"));
  EXPECT_NE(po.find("#, fuzzy\n#| msgctxt \"SM002\"\n#| msgid \"Read which area? \"\nmsgctxt "
                    "\"SM002\"\nmsgid \"Read which message "
                    "area? \"\nmsgstr \"Welches Brett? \"\n"),
            std::string::npos)
      << po;
  EXPECT_NE(po.find("#~ msgctxt \"SM005\"\n#~ msgid \"Gone\"\n#~ msgstr \"Weg\"\n"), std::string::npos);
  EXPECT_NE(po.find("#~ msgctxt \"NM006\"\n#~ msgid \"both\"\n#~ msgstr \"beide\"\n"), std::string::npos);
  EXPECT_EQ(po.find("#~ msgctxt \"NM006\"", po.find("#~ msgctxt \"NM006\"") + 1), std::string::npos);
  expect_quiet(v.dir, "msgfmt", {"-c", "-o", "/dev/null", "de.po"});
  // The same export without --previous: SM002 is translated as it stands.
  const auto plain = langtool(v.dir, {"po", "export", "new.lxt", "de.lxt"});
  EXPECT_EQ(plain.out.find("#, fuzzy\n#|"), std::string::npos);
  EXPECT_NE(plain.out.find("#~ msgctxt \"SM005\"\n#~ msgid \"Weg\"\n"), std::string::npos);

  auto i = langtool(v.dir, {"po", "import", "de.po", "new.lxt", "-o", "G.LXT"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(support::read_file(v.dir.file("G.LXT")),
            "SM001 \"Guten Morgen\"\r\nSM002 \"Read which message area? \"\r\nSM003 \"Ende\"\r\n"
            "SM004 \"New line\"\r\n");
  i = langtool(v.dir, {"po", "import", "de.po", "new.lxt", "-o", "G.LXT", "--use-fuzzy"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(i.out,
            "G.LXT: 4 string lines, 3 translated; 1 keep the reference's string: 0 fuzzy, 1 "
            "untranslated, 0 outdated, 0 not in de.po\r\n");
  EXPECT_EQ(
      support::read_file(v.dir.file("G.LXT")),
      "SM001 \"Guten Morgen\"\r\nSM002 \"Welches Brett? \"\r\nSM003 \"Ende\"\r\nSM004 \"New line\"\r\n");
}

// msgmerge --previous writes the same marks; import reads them back alike.
TEST(EnglishChanges, MsgmergePreviousAgrees) {
  Versions v;
  ASSERT_EQ(langtool(v.dir, {"po", "export", "old.lxt", "de.lxt", "-o", "old.po", "--language", "de"}).status,
            0);
  ASSERT_EQ(langtool(v.dir, {"po", "export", "new.lxt", "-o", "new.pot"}).status, 0);
  expect_quiet(v.dir, "msgmerge", {"--quiet", "--previous", "-o", "merged.po", "old.po", "new.pot"});
  const std::string merged = support::read_file(v.dir.file("merged.po"));
  EXPECT_NE(
      merged.find("#, fuzzy\n#| msgctxt \"SM002\"\n#| msgid \"Read which area? \"\nmsgctxt \"SM002\"\n"),
      std::string::npos)
      << merged;
  const auto i = langtool(v.dir, {"po", "import", "merged.po", "new.lxt", "-o", "G.LXT", "--use-fuzzy"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(
      support::read_file(v.dir.file("G.LXT")),
      "SM001 \"Guten Morgen\"\r\nSM002 \"Welches Brett? \"\r\nSM003 \"Ende\"\r\nSM004 \"New line\"\r\n");
}

// An old PO file, never merged, imported against the new English: the IDs
// the English dropped are skipped with a warning, the rest goes in.
TEST(EnglishChanges, UnmergedPoSkipsDroppedIds) {
  Versions v;
  ASSERT_EQ(langtool(v.dir, {"po", "export", "old.lxt", "de.lxt", "-o", "old.po", "--language", "de"}).status,
            0);
  const auto i = langtool(v.dir, {"po", "import", "old.po", "new.lxt", "-o", "G.LXT"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(
      i.err,
      "old.po:24: warning: SM002: its msgid is not the string of new.lxt line 2 any more; that string is "
      "kept (msgmerge marks such entries fuzzy)\n"
      "old.po:39: warning: NM006: new.lxt has no string line of that name; the entry is skipped\n"
      "old.po:34: warning: SM005: new.lxt has no string line of that name; the entry is skipped\n");
  EXPECT_EQ(i.out,
            "G.LXT: 4 string lines, 2 translated; 2 keep the reference's string: 0 fuzzy, 0 "
            "untranslated, 1 outdated, 1 not in old.po; 2 entries skipped\r\n");
}

// --- Charsets and empty strings -------------------------------------------------

TEST(PoCharsets, AnyCharsetTheHeaderNames) {
  support::TempDir dir;
  support::write_file(dir.file("REF.LXT"), "SM001 one\r\nSM002 two\r\n");
  const std::string head = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=";
  support::write_file(dir.file("latin1.po"), head +
                                                 "ISO-8859-1\\n\"\n\nmsgctxt \"SM001\"\nmsgid \"one\"\n"
                                                 "msgstr \"\xE9ins\"\n");  // e-acute in Latin-1
  auto r = langtool(dir, {"po", "import", "latin1.po", "REF.LXT", "-o", "OUT.LXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(support::read_file(dir.file("OUT.LXT")), "SM001 \"\x82ins\"\r\nSM002 two\r\n");  // CP437 0x82
  support::write_file(dir.file("bad.po"), head +
                                              "NO-SUCH-SET\\n\"\n\nmsgctxt \"SM001\"\nmsgid \"one\"\n"
                                              "msgstr \"eins\"\n");
  r = langtool(dir, {"po", "import", "bad.po", "REF.LXT", "-o", "OUT.LXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find(
          "bad.po:2: error: the header's charset \"NO-SUCH-SET\" is not one iconv knows that keeps ASCII "
          "(msgconv -t UTF-8 converts a PO file)\n"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(support::read_file(dir.file("OUT.LXT")), "SM001 \"\x82ins\"\r\nSM002 two\r\n");
}

TEST(PoEmpty, AnEmptyTranslationIsWarnedOf) {
  support::TempDir dir;
  support::write_file(dir.file("REF.LXT"), "SM001 one\r\nSM002 \"\"\r\n");
  support::write_file(dir.file("TR.LXT"), "SM001 \"\"\r\nSM002 \"\"\r\n");
  const auto r = langtool(dir, {"po", "export", "REF.LXT", "TR.LXT", "-o", "tr.po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "TR.LXT:1: warning: SM1: the translation is empty, and a PO file cannot tell that from an "
            "untranslated entry: import gives back the reference's string\n");
  EXPECT_EQ(r.out, "tr.po: 2 entries from REF.LXT, 0 of them translated in TR.LXT\r\n");
}

}  // namespace
