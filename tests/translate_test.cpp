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

// The three paths are macros the build must define. kLangtool goes through support::command before
// it is run, so its value may stand for several words, not just one path.
const std::string kLangtool = LANGTOOL_PATH;
const std::string kLangcomp = LANGCOMP_PATH;
const std::string kExamples = LANGTOOL_EXAMPLES;

// langtool with a fixed clock, so that the header's dates are known.
support::RunResult langtool(const support::Sandbox& dir, const std::vector<std::string>& args) {
  // env takes NAME=value words up to the first other word as the child's environment, so the
  // assignment must stand before the program. The clock is thus fixed for the child alone and the
  // test process keeps its own environment.
  std::vector<std::string> all = {"SOURCE_DATE_EPOCH=1766361600"};
  for (const std::string& word : support::command(kLangtool)) all.push_back(word);
  all.insert(all.end(), args.begin(), args.end());
  return dir.run("/usr/bin/env", all);
}

// The programs are run by their path in /usr/bin and not looked up in PATH, so the gettext tools
// must be installed there.
support::RunResult gettext(const support::Sandbox& dir, const std::string& program,
                           const std::vector<std::string>& args) {
  return dir.run("/usr/bin/" + program, args);
}

// The warnings a gettext program printed.
int warnings(const std::string& err) {
  int n = 0;
  // Each search starts one character past the last hit, so a plural or a summary line counts as
  // well. That is good enough here, as the caller compares the count with 0.
  for (size_t at = err.find("warning"); at != std::string::npos; at = err.find("warning", at + 1)) ++n;
  return n;
}

// A gettext program that must succeed without a word on standard error
// (msginit's one line that names the file it made aside).
void expect_quiet(const support::Sandbox& dir, const std::string& program,
                  const std::vector<std::string>& args) {
  // The trace puts the program's name on a failure, which would otherwise point at this shared
  // helper and not at the one of many calls that failed.
  SCOPED_TRACE(program);
  // The checks below are EXPECT, not ASSERT, so one noisy program does not stop the calls after it
  // from being tried.
  const auto r = gettext(dir, program, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(warnings(r.err), 0) << r.err;
  // The whole of standard error is compared, so notes that lack the word "warning" fail too. For
  // msginit the text is fixed, which means that a caller must pass -o init.po.
  EXPECT_EQ(r.err, program == "msginit" ? "Created init.po.\n" : "");
}

// Compiles NAME.LXT in dir (beside a vorn.sys the compiler accepts); both
// tables' bytes, S then C.
std::string compiled(const support::Sandbox& dir, const std::string& name) {
  // The length 2 is given because the second byte is a NUL: built from the bare literal, the
  // string would end after the first byte.
  dir.write("vorn.sys", std::string("\x0C\x00", 2));
  // NAME goes in without its extension, and the two tables are read back under the same name with
  // .SLN and .CLN.
  const auto r = dir.run(kLangcomp, {name});
  EXPECT_EQ(r.status, 0) << r.out;
  // Joined in one string, both tables are covered by a single EXPECT_EQ between two compiled
  // sources.
  return dir.read(name + ".SLN") + "|" + dir.read(name + ".CLN");
}

std::string example() { return support::read_file(kExamples + "/english.lxt"); }

// A small translation of the example's first lines, with every kind of
// string: line breaks at either end, a directive, a BEL.
const std::string kGerman =
    "NM001 Ja\r\nNM002 Nein\r\nNM003 \"Mehr (J/n/=)? \"\r\nNM004 \"\\r\\nWeiter mit einer Taste... \"\r\n"
    "SM011 \"\\007Falsches Kennwort, bitte noch einmal.\\r\\n\"\r\n"
    "SM022 \"\\\"%c\\\" steht nicht im Men\\201.\\r\\n\"\r\n";

// A full translation of a source: every string line with its string's
// letters in upper case (escapes and directives kept), its head set apart
// by two spaces;
// the comment and blank lines left out.
std::string shouted(const std::string& english) {
  // Every line of the source must end in CR LF, the last one too, since the next line's start is
  // reckoned as the line break's place plus 2.
  std::string translation;
  for (size_t at = 0; at < english.size();) {
    const size_t end = english.find("\r\n", at);
    std::string line = english.substr(at, end - at);
    at = end + 2;
    if (line.empty() || line[0] == ';') continue;
    // The walk starts at the space after the ID, so the ID itself is left alone, and line[i - 1]
    // is read for a letter only, which has at least that space before it.
    for (size_t i = line.find(' '); i < line.size(); ++i) {
      if (line[i] == '%') {  // a directive keeps its letters
        // The search jumps over flags, width and length to the conversion letter, and the loop's
        // ++i then passes that letter. For "%5d" it skips the 5 and stops on d; for "%%" it stops
        // on the second percent sign.
        i = line.find_first_not_of("-0123456789,l", i + 1);
        continue;
      }
      // A letter right after a backslash is part of an escape: in "\r\nab" the r and n stay and
      // the rest becomes AB. Digits of octal escapes are not letters and stay anyway.
      if (line[i] >= 'a' && line[i] <= 'z' && line[i - 1] != '\\') line[i] = static_cast<char>(line[i] - 32);
    }
    // "SM001 Yes" comes out as "SM001  YES". The second space is a mark no plain rewrite would
    // leave, so a test can tell a line taken over as it stood from one built anew.
    translation += line.substr(0, line.find(' ')) + "  " + line.substr(line.find(' ') + 1) + "\r\n";
  }
  return translation;
}

// --- Quiet tools ----------------------------------------------------------------

TEST(QuietGettext, NoWarningOnTheExampleOrATranslation) {
  support::Sandbox dir;
  dir.write("english.lxt", example());
  dir.write("german.lxt", kGerman);
  // The template is input for msginit and msgmerge below, so a failed export ends the test here.
  ASSERT_EQ(langtool(dir, {"po", "export", "english.lxt", "-o", "vorn.pot"}).status, 0);
  const auto de =
      langtool(dir, {"po", "export", "english.lxt", "german.lxt", "-o", "de.po", "--language", "de"});
  ASSERT_EQ(de.status, 0) << de.err;
  EXPECT_EQ(de.err, "");
  // The output name must be init.po, as expect_quiet compares msginit's message with that name in
  // it.
  expect_quiet(dir, "msginit", {"--no-translator", "-i", "vorn.pot", "-l", "de_DE.UTF-8", "-o", "init.po"});
  expect_quiet(dir, "msgcat", {"-o", "/dev/null", "vorn.pot"});
  // Two kinds of PO file go through the same tools: one exported with translations in it, and one
  // msginit made from the template, whose entries are still to be translated.
  for (const char* po : {"de.po", "init.po"}) {
    expect_quiet(dir, "msgfmt", {"-c", "-o", "/dev/null", po});
    expect_quiet(dir, "msgcat", {"-o", "/dev/null", po});
    expect_quiet(dir, "msgmerge", {"--quiet", "-o", "/dev/null", po, "vorn.pot"});
    // With --previous, msgmerge also has to carry old msgids, so this is a separate path through
    // the same two files.
    expect_quiet(dir, "msgmerge", {"--quiet", "--previous", "-o", "/dev/null", po, "vorn.pot"});
  }
}

// CR LF is PO's own line break, lone CR and LF and the control bytes gettext
// warns about are control pictures, the others octal escapes: none stands
// raw in the file, and import gives every byte back.
TEST(QuietGettext, LineBreaksAndControlBytesComeBackExactly) {
  support::Sandbox dir;
  // The reference holds plain words without any control byte, so whatever odd bytes are found in
  // tr.po's strings come from the translation.
  support::write_file(dir.file("REF.LXT"),
                      "SM001 one\r\nSM002 two\r\nSM003 three\r\nSM004 four\r\nCM005 five\r\n");
  // By line: CR LF at both ends; a lone CR, a lone LF and the pair the wrong way round; BEL, BS,
  // VT and FF; ESC, 001, DEL and 004; a tab, and a CR before a CR LF. The doubled backslashes put
  // the escapes as text into the source file.
  const std::string translation =
      "SM001 \"\\r\\neins\\r\\n\"\r\nSM002 \"zw\\rei\\nzwei\\n\\r\"\r\nSM003 \"\\007\\010\\013\\014drei\"\r\n"
      "SM004 \"\\033[1mvier\\033[0m\\001\\177\\004\"\r\nCM005 \"f\\tnf\\r\\r\\n\"\r\n";
  dir.write("TR.LXT", translation);
  const auto e = langtool(dir, {"po", "export", "REF.LXT", "TR.LXT", "-o", "tr.po", "--language", "de"});
  ASSERT_EQ(e.status, 0) << e.err;
  const std::string po = dir.read("tr.po");
  // The cast matters where char is signed: the bytes of a UTF-8 sequence would be negative there
  // and fail the comparison. DEL lies above 0x20 and passes here; its escape is looked for further
  // down.
  for (const char c : po) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int{c};
  // Each CR LF pair has become a single \n, and the string is broken after it, so the leading line
  // break stands on a line of its own.
  EXPECT_NE(po.find("msgstr \"\"\n\"\\n\"\n\"eins\\n\"\n"), std::string::npos) << po;
  // A control picture is U+2400 plus the byte's value: CR, 0x0D, is U+240D, or E2 90 8D in UTF-8.
  // The literal is split before "ei" because e is a hex digit and would be read as part of \x8D.
  EXPECT_NE(po.find("msgstr \"zw\xE2\x90\x8D"
                    "ei\xE2\x90\x8Azwei\xE2\x90\x8A\xE2\x90\x8D\"\n"),
            std::string::npos);
  EXPECT_NE(po.find("msgstr \"\xE2\x90\x87\xE2\x90\x88\xE2\x90\x8B\xE2\x90\x8C"
                    "drei\"\n"),
            std::string::npos);
  // One string shows both forms: ESC, 001 and DEL are octal escapes, while 004 is the picture
  // U+2404.
  EXPECT_NE(po.find("msgstr \"\\033[1mvier\\033[0m\\001\\177\xE2\x90\x84\"\n"), std::string::npos);
  // Of CR CR LF the last two bytes are the line break, so just the first CR turns into a picture.
  // The tab keeps its usual escape.
  EXPECT_NE(po.find("msgstr \"f\\tnf\xE2\x90\x8D\\n\"\n"), std::string::npos);
  expect_quiet(dir, "msgcat", {"-o", "/dev/null", "tr.po"});
  const auto i = langtool(dir, {"po", "import", "tr.po", "REF.LXT", "-o", "BACK.LXT"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(i.out, "BACK.LXT: 5 string lines, 5 translated\r\n");
  // The compiled tables are compared and not the sources, as import may write the same bytes with
  // other quotes or escapes than TR.LXT has.
  EXPECT_EQ(compiled(dir, "BACK"), compiled(dir, "TR"));
}

// --- Format flags ---------------------------------------------------------------

struct DirectiveRow {
  const char* english;
  const char* translation;
  bool check_error;  // what check (and so import) says
  // Whether msgfmt --check-format exits with an error. It is kept apart from check_error because
  // the two differ for "%d" against "%u".
  bool msgfmt_error;
};

// The table of what agrees: a c-format entry gets msgfmt's check, which
// errs where the board's check errs; msgfmt is stricter where C tells
// numbers apart that the board passes alike (check warns of those).
TEST(FormatFlags, MsgfmtAndImportJudgeTheDirectives) {
  // Each row is one string in English and in translation, put into a one-line reference and
  // translation as SM001.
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
    // A new sandbox for each row keeps a file of the row before from passing for this row's
    // output.
    support::Sandbox dir;
    dir.write("REF.LXT", std::string("SM001 \"") + row.english + "\"\r\n");
    dir.write("TR.LXT", std::string("SM001 \"") + row.translation + "\"\r\n");
    // Both outcomes below expect something other than "old", so the file must have been rewritten
    // even where import ends with status 1.
    dir.write("OUT.LXT", "old\r\n");
    ASSERT_EQ(langtool(dir, {"po", "export", "REF.LXT", "TR.LXT", "-o", "de.po", "--language", "de"}).status,
              0);
    const auto fmt = gettext(dir, "msgfmt", {"--check-format", "-o", "/dev/null", "de.po"});
    // The exit code is turned into a bool first, so any code but 0 counts as msgfmt's error.
    EXPECT_EQ(fmt.status != 0, row.msgfmt_error) << fmt.err;
    const auto r = langtool(dir, {"po", "import", "de.po", "REF.LXT", "-o", "OUT.LXT"});
    EXPECT_EQ(r.status, row.check_error ? 1 : 0) << r.err;
    const std::string out = dir.read("OUT.LXT");
    if (row.check_error) {
      // The reference's line stays; the finding is at the PO file's line.
      EXPECT_EQ(out, std::string("SM001 \"") + row.english + "\"\r\n");
      EXPECT_EQ(r.err.rfind("de.po:20: error: SM001: the directives ", 0), 0u) << r.err;
      EXPECT_NE(r.out.find("; 1 with a directive error keep the reference's string\r\n"), std::string::npos)
          << r.out;
    } else {
      // The rows with a mere warning, such as "%5d" against "%d", end here too: the translation
      // goes in and the status is 0. The text of the warning is not compared.
      EXPECT_EQ(out, std::string("SM001 \"") + row.translation + "\"\r\n");
    }
  }
}

// Without -o the PO text goes to standard output. "%d" gets c-format; "%,d" gets no-c-format, as
// the comma is no flag of C's printf; a string without directives gets neither, so its msgctxt
// follows the reference line directly.
TEST(FormatFlags, ExportMarksWhatCReadsAlike) {
  support::Sandbox dir;
  dir.write("REF.LXT", "SM001 \"%d new\"\r\nSM002 \"%,d bytes\"\r\nSM003 \"plain\"\r\n");
  const auto r = langtool(dir, {"po", "export", "REF.LXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("#: REF.LXT:1\n#, c-format\nmsgctxt \"SM001\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("#: REF.LXT:2\n#, no-c-format\nmsgctxt \"SM002\""), std::string::npos);
  EXPECT_NE(r.out.find("#: REF.LXT:3\nmsgctxt \"SM003\""), std::string::npos);
}

// --- Changes in the English -------------------------------------------------------

struct Versions {
  // The sandbox must stand before the constructor's body runs, as the three files are written into
  // it. From old to new, SM002 has other wording, SM004 is added, and SM005 and NM006 are gone;
  // de.lxt translates the old one.
  support::Sandbox dir;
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
  // The translation was made against old.lxt, which is why that file goes with --previous while
  // new.lxt gives the entries.
  const auto r = langtool(v.dir, {"po", "export", "new.lxt", "de.lxt", "--previous", "old.lxt", "-o", "de.po",
                                  "--language", "de"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The four entries are SM001 to SM004. SM004 has no translation, SM002 is counted both as
  // translated and as fuzzy, and the two obsolete ones are SM005 and NM006.
  EXPECT_EQ(
      r.out,
      "de.po: 4 entries from new.lxt, 3 of them translated in de.lxt, 1 fuzzy as their English changed; "
      "2 obsolete, the reference lacks them\r\n");
  const std::string po = support::read_file(v.dir.file("de.po"));
  // The lines with #| hold the English the translation was made from, and the msgid below them
  // holds the new English, so a translator sees both.
  EXPECT_NE(po.find("#, fuzzy\n#| msgctxt \"SM002\"\n#| msgid \"Read which area? \"\nmsgctxt "
                    "\"SM002\"\nmsgid \"Read which message "
                    "area? \"\nmsgstr \"Welches Brett? \"\n"),
            std::string::npos)
      << po;
  EXPECT_NE(po.find("#~ msgctxt \"SM005\"\n#~ msgid \"Gone\"\n#~ msgstr \"Weg\"\n"), std::string::npos);
  EXPECT_NE(po.find("#~ msgctxt \"NM006\"\n#~ msgid \"both\"\n#~ msgstr \"beide\"\n"), std::string::npos);
  // An NM line stands for a string in each of the two tables, yet it must give one obsolete entry.
  // The second search starts behind the first hit and has to find nothing.
  EXPECT_EQ(po.find("#~ msgctxt \"NM006\"", po.find("#~ msgctxt \"NM006\"") + 1), std::string::npos);
  expect_quiet(v.dir, "msgfmt", {"-c", "-o", "/dev/null", "de.po"});
  // The same export without --previous: SM002 is translated as it stands.
  const auto plain = langtool(v.dir, {"po", "export", "new.lxt", "de.lxt"});
  // The pattern includes the start of a #| line, so it looks for an entry with its previous
  // English, not for any fuzzy flag in the output.
  EXPECT_EQ(plain.out.find("#, fuzzy\n#|"), std::string::npos);
  // Without the old reference the English of SM005 is not at hand, so the obsolete entry has the
  // translation "Weg" as its msgid.
  EXPECT_NE(plain.out.find("#~ msgctxt \"SM005\"\n#~ msgid \"Weg\"\n"), std::string::npos);

  // SM002 is fuzzy and SM004 is empty, so both keep the reference's line. SM003 shows that a
  // translated line is written with quotes even where the reference had none.
  auto i = langtool(v.dir, {"po", "import", "de.po", "new.lxt", "-o", "G.LXT"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(support::read_file(v.dir.file("G.LXT")),
            "SM001 \"Guten Morgen\"\r\nSM002 \"Read which message area? \"\r\nSM003 \"Ende\"\r\n"
            "SM004 \"New line\"\r\n");
  // The same file is written again, now with the fuzzy entry let in: SM002 changes to German and
  // SM004 alone stays English.
  i = langtool(v.dir, {"po", "import", "de.po", "new.lxt", "-o", "G.LXT", "--use-fuzzy"});
  ASSERT_EQ(i.status, 0) << i.err;
  // The sum is 3 translated plus 1 untranslated. The fuzzy count is 0, as SM002 was used, and the
  // obsolete entries are not reported as skipped.
  EXPECT_EQ(i.out,
            "G.LXT: 4 string lines, 3 translated; 1 keep the reference's string: 0 fuzzy, 1 "
            "untranslated, 0 outdated, 0 not in de.po\r\n");
  EXPECT_EQ(
      support::read_file(v.dir.file("G.LXT")),
      "SM001 \"Guten Morgen\"\r\nSM002 \"Welches Brett? \"\r\nSM003 \"Ende\"\r\nSM004 \"New line\"\r\n");
}

// msgmerge --previous writes the same marks; import reads them back alike.
TEST(EnglishChanges, MsgmergePreviousAgrees) {
  // The fuzzy mark is made by msgmerge this time: old.po pairs the German with the old English,
  // new.pot has the new English, and the merge finds that SM002 differs.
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
  // The expected file is the same as in the test before, where export itself had made the marks.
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
  // No merge has marked anything here, so import has to find the changed English itself, by
  // comparing each msgid with the reference's string.
  const auto i = langtool(v.dir, {"po", "import", "old.po", "new.lxt", "-o", "G.LXT"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(
      i.err,
      "old.po:24: warning: SM002: its msgid is not the string of new.lxt line 2 any more; that string is "
      "kept (msgmerge marks such entries fuzzy)\n"
      "old.po:34: warning: SM005: new.lxt has no string line of that name; the entry is skipped\n"
      "old.po:39: warning: NM006: new.lxt has no string line of that name; the entry is skipped\n");
  // SM001 and SM003 are translated, SM002 is outdated and SM004 is not in the file, which makes 4.
  // The 2 skipped entries, SM005 and NM006, are no lines of new.lxt and stand outside that sum.
  EXPECT_EQ(i.out,
            "G.LXT: 4 string lines, 2 translated; 2 keep the reference's string: 0 fuzzy, 0 "
            "untranslated, 1 outdated, 1 not in old.po; 2 entries skipped\r\n");
}

// --- Charsets and empty strings -------------------------------------------------

TEST(PoCharsets, AnyCharsetTheHeaderNames) {
  support::Sandbox dir;
  dir.write("REF.LXT", "SM001 one\r\nSM002 two\r\n");
  // The literal stops right after "charset=", so each file below can add its own charset name and
  // its entries.
  const std::string head = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=";
  dir.write("latin1.po", head +
                             "ISO-8859-1\\n\"\n\nmsgctxt \"SM001\"\nmsgid \"one\"\n"
                             "msgstr \"\xE9ins\"\n");  // e-acute in Latin-1
  auto r = langtool(dir, {"po", "import", "latin1.po", "REF.LXT", "-o", "OUT.LXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("OUT.LXT"), "SM001 \"\x82ins\"\r\nSM002 two\r\n");  // CP437 0x82
  // The entry itself is plain ASCII and would do in nearly any charset, so the unknown name in the
  // header is the one thing to object to.
  dir.write("bad.po", head +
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
  // OUT.LXT still holds what the Latin-1 import wrote: an import that fails leaves the existing
  // file alone.
  EXPECT_EQ(dir.read("OUT.LXT"), "SM001 \"\x82ins\"\r\nSM002 two\r\n");
}

TEST(PoEmpty, AnEmptyTranslationIsWarnedOf) {
  support::Sandbox dir;
  // SM002 is empty in both files, so nothing is lost there. Standard error is compared whole
  // below, which shows that SM001 alone is warned of.
  dir.write("REF.LXT", "SM001 one\r\nSM002 \"\"\r\n");
  dir.write("TR.LXT", "SM001 \"\"\r\nSM002 \"\"\r\n");
  const auto r = langtool(dir, {"po", "export", "REF.LXT", "TR.LXT", "-o", "tr.po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "TR.LXT:1: warning: SM1: the translation is empty, and a PO file cannot tell that from an "
            "untranslated entry: import gives back the reference's string\n");
  EXPECT_EQ(r.out, "tr.po: 2 entries from REF.LXT, 0 of them translated in TR.LXT\r\n");
}

// --- Marks and translator comments -------------------------------------------------

// One identical string is accepted by its mark, and --strict passes; the
// mark and a translator's comment survive export, msgmerge and import.
TEST(Marks, SameAcceptsOneStringAndComesHomeThroughPo) {
  support::Sandbox dir;
  dir.write("REF.LXT", "; menu\r\nSM001 Chat\r\nSM002 Info\r\nSM003 Quit\r\n");
  // SM001 and SM002 both equal the English, but just the first has the mark, so the check must
  // complain about SM002 and nothing else.
  const std::string german =
      "; menu\r\n;!same\r\nSM001 Chat\r\nSM002 Info\r\n;# short for Beenden\r\nSM003 Ende\r\n";
  dir.write("DE.LXT", german);
  // The single finding is a warning; --strict is what turns it into status 1.
  auto c = langtool(dir, {"check", "--strict", "DE.LXT", "REF.LXT"});
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err,
            "DE.LXT:4: warning: SM2: the same string as the reference's (line 3): not translated yet?\n");
  support::write_file(dir.file("DE.LXT"),
                      "; menu\r\n;!same\r\nSM001 Chat\r\n;!same\r\nSM002 Info\r\n"
                      ";# short for Beenden\r\nSM003 Ende\r\n");
  c = langtool(dir, {"check", "--strict", "DE.LXT", "REF.LXT"});
  EXPECT_EQ(c.status, 0) << c.err;
  // A blank line between the mark and its line ends the mark.
  dir.write("GAP.LXT", ";!same\r\n\r\nSM001 Chat\r\nSM002 Info\r\nSM003 Ende\r\n");
  // --allow-same accepts equal strings throughout the file, so the mark cut off by the blank line
  // does no harm here.
  c = langtool(dir, {"check", "--allow-same", "--strict", "GAP.LXT", "REF.LXT"});
  EXPECT_EQ(c.status, 0) << c.err;
  c = langtool(dir, {"check", "GAP.LXT", "REF.LXT"});
  EXPECT_NE(c.err.find("GAP.LXT:3: warning: SM1: the same string"), std::string::npos) << c.err;

  ASSERT_EQ(langtool(dir, {"po", "export", "REF.LXT", "DE.LXT", "-o", "de.po", "--language", "de"}).status,
            0);
  const std::string po = dir.read("de.po");
  // The translator's lines come first with "# ", then the reference's own comment with "#. ", then
  // the place. The mark travels as the comment "!same", which gettext's tools carry along like any
  // other.
  EXPECT_NE(po.find("# !same\n#. menu\n#: REF.LXT:2\nmsgctxt \"SM001\"\n"), std::string::npos) << po;
  EXPECT_NE(po.find("# short for Beenden\n#: REF.LXT:4\nmsgctxt \"SM003\"\n"), std::string::npos);
  ASSERT_EQ(langtool(dir, {"po", "export", "REF.LXT", "-o", "vorn.pot"}).status, 0);
  expect_quiet(dir, "msgmerge", {"--quiet", "-o", "merged.po", "de.po", "vorn.pot"});
  const auto i = langtool(dir, {"po", "import", "merged.po", "REF.LXT", "-o", "BACK.LXT"});
  ASSERT_EQ(i.status, 0) << i.err;
  // SM001 and SM002 equal the English and keep the reference's unquoted form, while SM003 is
  // written anew with quotes. Mark and note are back above their lines.
  EXPECT_EQ(
      dir.read("BACK.LXT"),
      "; menu\r\n;!same\r\nSM001 Chat\r\n;!same\r\nSM002 Info\r\n;# short for Beenden\r\nSM003 \"Ende\"\r\n");
}

// A translator's comment in a PO editor: too long for one line, a control
// byte, a character the code page lacks. It comes back as one comment line
// the compiler reads whole, the rest of it cut.
TEST(Marks, LongOrOddCommentsStayOneLine) {
  support::Sandbox dir;
  dir.write("REF.LXT", "SM001 one\r\n");
  // The bare "#" and "!important" try the edges: an empty comment must stay a line, and a comment
  // that merely begins with an exclamation mark must not become a mark as "!same" does.
  support::write_file(dir.file("in.po"),
                      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n# " +
                          std::string(300, 'x') +
                          "\n# euro \xE2\x82\xAC and \x1B\n#\n# !important\n# !same\nmsgctxt "
                          "\"SM001\"\nmsgid \"one\"\nmsgstr \"eins\"\n");
  const auto i = langtool(dir, {"po", "import", "in.po", "REF.LXT", "-o", "OUT.LXT"});
  ASSERT_EQ(i.status, 0) << i.err;
  // ";# " and 252 letters make 255 characters, the longest line; the other 48 letters are cut. The
  // euro sign, which CP437 lacks, and the ESC byte each become a question mark.
  EXPECT_EQ(dir.read("OUT.LXT"),
            ";# " + std::string(252, 'x') +
                "\r\n;# euro ? and ?\r\n;#\r\n;# !important\r\n;!same\r\nSM001 \"eins\"\r\n");
}

// --- update -------------------------------------------------------------------------

const std::string kUpdated =
    "; new header\r\n"
    "SM001 \"Guten Morgen\"\r\n"
    "\r\n"
    "; messages\r\n"
    ";# Brett = board\r\n"
    ";!review was: \"Read which area? \"\r\n"
    ";!review now: \"Read which message area? \"\r\n"
    "SM002 \"Welches Brett? \"\r\n"
    ";!same\r\n"
    "SM003   Quit   ; as it was written\r\n"
    ";!review new: the English string, to translate\r\n"
    "SM004 \"New line\"\r\n"
    "CM007 \"Ende\"\r\n";

// Between the references SM002 changes, SM004 is added, SM005 and NM006 go, and NM007 shrinks to
// CM007. The odd spacing and trailing comment of SM003 in DE.LXT show whether a line is copied or
// rebuilt.
struct UpdateFiles {
  support::Sandbox dir;
  UpdateFiles() {
    support::write_file(dir.file("old.lxt"),
                        "; old\r\nSM001 \"Good morning\"\r\nSM002 \"Read which area? \"\r\nSM003 Quit\r\n"
                        "SM005 Gone\r\nNM006 both\r\nNM007 End\r\n");
    support::write_file(
        dir.file("DE.LXT"),
        "SM001 \"Guten Morgen\"\r\n;# Brett = board\r\nSM002 \"Welches Brett? \"\r\n;!same\r\n"
        "SM003   Quit   ; as it was written\r\nSM005 Weg\r\nNM006 beide\r\nNM007 Ende\r\n");
    support::write_file(
        dir.file("new.lxt"),
        "; new header\r\nSM001 \"Good morning\"\r\n\r\n; messages\r\n"
        "SM002 \"Read which message area? \"\r\nSM003 Quit\r\nSM004 \"New line\"\r\nCM007 End\r\n");
  }
};

TEST(Update, NewOrderMarksAndRemovedIds) {
  UpdateFiles f;
  const auto r = langtool(f.dir, {"update", "DE.LXT", "old.lxt", "new.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Order, blank lines and plain comments are those of new.lxt; the string lines, the note and the
  // same mark come from DE.LXT. CM007 takes its text from the old NM007 line.
  EXPECT_EQ(r.out, kUpdated);
  // The line numbers are those of DE.LXT. NM006 goes as a whole, but of NM007 just the SM half
  // does, so that note names SM7.
  EXPECT_EQ(r.err,
            "DE.LXT:6: note: SM5 is removed: the new reference has no such ID\n"
            "DE.LXT:7: note: NM6 is removed: the new reference has no such ID\n"
            "DE.LXT:8: note: SM7 is removed: the new reference has no such ID\n");
  // Removing the marks accepts the lines.
  support::write_file(f.dir.file("OUT.LXT"), kUpdated);
  // Without --strict the three warnings leave the status at 0.
  auto c = langtool(f.dir, {"check", "OUT.LXT", "new.lxt"});
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.out.find("OUT.LXT: 0 errors, 3 warnings (2 marked for review)\r\n"), std::string::npos)
      << c.out;
  EXPECT_NE(
      c.err.find("OUT.LXT:8: warning: SM2: needs review (marked on line 6); remove the mark to accept the "
                 "line\n"),
      std::string::npos)
      << c.err;
  std::string accepted = kUpdated;
  // Each pass removes one whole mark line with its CR LF, and the loop ends when none is left.
  // There are three: the "was" and "now" lines above SM002 and the "new" line above SM004.
  for (size_t at; (at = accepted.find(";!review")) != std::string::npos;)
    accepted.erase(at, accepted.find("\r\n", at) + 2 - at);
  support::write_file(f.dir.file("OUT.LXT"), accepted);
  c = langtool(f.dir, {"check", "OUT.LXT", "new.lxt"});
  EXPECT_EQ(c.out.find("marked for review"), std::string::npos);
  EXPECT_EQ(c.err.find("needs review"), std::string::npos);
  // An update against an unchanged reference changes nothing.
  const auto again = langtool(f.dir, {"update", "OUT.LXT", "new.lxt", "new.lxt"});
  // With the same file as old and new reference no string counts as changed, so not even the odd
  // spacing of SM003 may move.
  EXPECT_EQ(again.out, accepted);
}

TEST(Update, OutputReplacedWholeOrRefused) {
  UpdateFiles f;
  // Kept so that the refused runs can be shown to leave DE.LXT alone, and to put it back before
  // the run with the size limit.
  const std::string before = support::read_file(f.dir.file("DE.LXT"));
  // An output that is also an input is refused with status 4 before anything is read or written.
  auto r = langtool(f.dir, {"update", "DE.LXT", "old.lxt", "new.lxt", "-o", "new.lxt"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            "langtool: update: new.lxt: is the same file as the input new.lxt; nothing is read or written\n");
  // The translation is an input as well, so -o cannot replace it in place; -U is the option for
  // that.
  r = langtool(f.dir, {"update", "DE.LXT", "old.lxt", "new.lxt", "-o", "DE.LXT"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(support::read_file(f.dir.file("DE.LXT")), before);
  r = langtool(f.dir, {"update", "DE.LXT", "old.lxt", "new.lxt", "-U", "-o", "X.LXT"});
  EXPECT_EQ(r.status, 2);
  // Only the first line is compared, so further text may follow. Without any line break find gives
  // npos, npos + 1 is 0, and the comparison with an empty string fails as it should.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "langtool: update: -o and -U exclude each other\n");
  r = langtool(f.dir, {"update", "DE.LXT", "old.lxt"});
  EXPECT_EQ(r.status, 2);
  // A missing input has its own status, 3, and must not leave an output file behind.
  r = langtool(f.dir, {"update", "DE.LXT", "missing.lxt", "new.lxt", "-o", "OUT.LXT"});
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(support::file_exists(f.dir.file("OUT.LXT")));

  r = langtool(f.dir, {"update", "-U", "DE.LXT", "old.lxt", "new.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The five are SM001 to SM004 and CM007: SM004 is new and SM002 is changed. The three removed
  // ones match the notes of the test above.
  EXPECT_EQ(r.out, "DE.LXT: 5 string lines, 1 new, 1 changed (marked for review), 3 removed\r\n");
  EXPECT_EQ(support::read_file(f.dir.file("DE.LXT")), kUpdated);
  // A full disk: the file stays as it was.
  support::write_file(f.dir.file("DE.LXT"), before);
  // The langtool helper takes no options, so support::run is called directly, and the working
  // directory has to be set for the relative file names to be found.
  support::RunOptions limited;
  limited.cwd = f.dir.path();
  limited.timeout_seconds = 60;
  // 100 bytes are less than the updated file needs, so the write breaks off partway, as it would
  // on a full disk.
  limited.file_size_limit = 100;
  r = support::run(kLangtool, {"update", "-U", "DE.LXT", "old.lxt", "new.lxt"}, limited);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(support::read_file(f.dir.file("DE.LXT")), before);
}

// The example with its English changed: every line whose English stayed
// keeps the translation's line byte for byte; the compiled tables of the
// result hold the translation for each of them.
TEST(Update, UnchangedEnglishKeepsEveryTranslationByteForByte) {
  support::Sandbox dir;
  const std::string english = example();
  dir.write("OLD.LXT", english);
  std::string changed = english;
  const std::string from = "SM008 \"Your first name: \"";
  // Checked first because replace with the position npos throws, which would hide the real cause:
  // that the example no longer has this line.
  ASSERT_NE(changed.find(from), std::string::npos);
  changed.replace(changed.find(from), from.size(), "SM008 \"Your first name, please: \"");
  changed += "SM099 \"A new string\"\r\n";
  dir.write("NEW.LXT", changed);
  // Made from the old English, so SM008 is a translation of a string that NEW.LXT has changed.
  const std::string translation = shouted(english);
  dir.write("TR.LXT", translation);
  const auto r = langtool(dir, {"update", "TR.LXT", "OLD.LXT", "NEW.LXT", "-o", "UP.LXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The 60 are the example's 59 string lines and SM099, so the number must be changed whenever the
  // example gains or loses a line.
  EXPECT_EQ(r.out, "UP.LXT: 60 string lines, 1 new, 1 changed (marked for review), 0 removed\r\n");
  const std::string up = dir.read("UP.LXT");
  for (size_t at = 0; at < translation.size();) {
    const size_t end = translation.find("\r\n", at);
    const std::string line = translation.substr(at, end - at + 2);
    at = end + 2;
    // The line break in front ties the match to the start of a line. SM008 is among the lines
    // looked for: its translation stays too, below the review marks.
    EXPECT_NE(up.find("\r\n" + line), std::string::npos) << line;
  }
  // The two spaces after SM008 are those shouted put in, so the line under the marks is the
  // translation's and not the English one.
  EXPECT_NE(
      up.find(
          ";!review was: \"Your first name: \"\r\n;!review now: \"Your first name, please: \"\r\nSM008  "),
      std::string::npos);
  EXPECT_NE(up.find(";!review new: the English string, to translate\r\nSM099 \"A new string\"\r\n"),
            std::string::npos);
}

// --- check: control bytes and encodings -------------------------------------------

struct CheckRow {
  const char* name;
  std::string source;  // against the reference below
  std::string err;     // check's standard error
  // Status 0 is the default because warnings alone do not fail a check; the byte-order mark, an
  // error, is the row that sets 1.
  int status = 0;
};

TEST(CheckTranslation, ControlBytesAndEncodings) {
  const std::string reference =
      "SM011 \"\\007Wrong password\\r\\n\"\r\nSM042 \"\\033[1mNew\\033[0m mail\"\r\nSM043 \"\\014Menu\"\r\n";
  // CR and LF are not among the bytes compared: the row without its BEL still has \r\n, and the
  // message says "none". For UTF-8, one raw byte that does not fit, as 0x81 does not, silences the
  // warning for the whole file; an escape such as \201 is no raw byte.
  const CheckRow rows[] = {
      {"the same control bytes",
       "SM011 \"\\007Falsch\\r\\n\"\r\nSM042 \"\\033[1mNeue\\033[0m Post\"\r\nSM043 \"\\014Men\\201\"\r\n",
       ""},
      {"a dropped BEL",
       "SM011 \"Falsch\\r\\n\"\r\nSM042 \"\\033[1mNeue\\033[0m Post\"\r\nSM043 \"\\014Men\\201\"\r\n",
       "T.LXT:1: warning: SM11: its control bytes are none, the reference's \"\\007\" (line 1): a bell, a "
       "page "
       "clear or an ESC sequence is lost, added or changed\n"},
      {"a dropped ESC sequence and an added FF",
       "SM011 \"\\007Falsch\\r\\n\"\r\nSM042 \"\\033[1mNeue Post\"\r\nSM043 \"\\014\\014Men\\201\"\r\n",
       "T.LXT:2: warning: SM42: its control bytes are \"\\033[1m\", the reference's \"\\033[1m\\033[0m\" "
       "(line 2): a "
       "bell, a page clear or an ESC sequence is lost, added or changed\n"
       "T.LXT:3: warning: SM43: its control bytes are \"\\014\\014\", the reference's \"\\014\" (line 3): a "
       "bell, a page clear or an ESC sequence is lost, added or changed\n"},
      {"another colour",
       "SM011 \"\\007Falsch\\r\\n\"\r\nSM042 \"\\033[7mNeue\\033[0m Post\"\r\nSM043 \"\\014Men\\201\"\r\n",
       "T.LXT:2: warning: SM42: its control bytes are \"\\033[7m\\033[0m\", the reference's "
       "\"\\033[1m\\033[0m\" "
       "(line 2): a bell, a page clear or an ESC sequence is lost, added or changed\n"},
      {"saved as UTF-8",
       "SM011 \"\\007Falsch\\r\\n\"\r\n; Men\xC3\xBC\r\nSM042 \"\\033[1mNeue\\033[0m Post\"\r\n"
       "SM043 \"\\014Men\xC3\xBC\"\r\n",
       "T.LXT:2: warning: the bytes above 127 on this line and 1 more form UTF-8 sequences: the file looks "
       "saved "
       "as UTF-8, but the board shows code-page bytes (CP437); convert it with iconv -f UTF-8 -t CP437\n"},
      {"code-page bytes that happen to pair as UTF-8, beside others that do not",
       "SM011 \"\\007Falsch\\r\\n\"\r\nSM042 \"\\033[1mNeue\\033[0m \xC3\xBC\"\r\nSM043 \"\\014Men\x81\"\r\n",
       ""},
      {"a byte-order mark",
       "\xEF\xBB\xBFSM011 \"\\007Falsch\\r\\n\"\r\nSM042 \"\\033[1mNeue\\033[0m Post\"\r\n"
       "SM043 \"\\014Men\\201\"\r\n",
       "T.LXT:1: error: the file begins with a UTF-8 byte-order mark (EF BB BF): the compiler reads it as "
       "part "
       "of the first token, so this line is skipped (\"SM011 \"\\007Falsch\\r\\n\"\"); save the "
       "file "
       "without it, in the board's code page\n"
       "R.LXT:1: warning: SM11: missing in T.LXT\n",
       1},
  };
  for (const CheckRow& row : rows) {
    SCOPED_TRACE(row.name);
    support::Sandbox dir;
    dir.write("R.LXT", reference);
    dir.write("T.LXT", row.source);
    const auto r = langtool(dir, {"check", "T.LXT", "R.LXT"});
    // The whole of standard error is compared, so a finding too many fails the row just as a
    // missing one does.
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, row.status);
  }
}

// po export says the same of a reference or a translation, and a mark
// stops it.
TEST(PoExport, Utf8SourcesAndByteOrderMarks) {
  support::Sandbox dir;
  dir.write("R.LXT", "SM001 one\r\nSM002 two\r\n");
  dir.write("U.LXT", "SM001 \"\xC3\xA4ins\"\r\nSM002 zwei\r\n");
  dir.write("B.LXT", "\xEF\xBB\xBFSM001 eins\r\nSM002 zwei\r\n");
  // A suspicion of UTF-8 is a warning: the export goes on and ends with status 0.
  auto r = langtool(dir, {"po", "export", "R.LXT", "U.LXT", "-o", "u.po"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.err,
      "U.LXT:1: warning: the bytes above 127 on this line and 0 more form UTF-8 sequences: the file looks "
      "saved as UTF-8, but they are read as CP437; convert it with iconv -f UTF-8 -t CP437\n");
  // The same marked file is given once as the translation and once as the reference, and the
  // message must be the same. The vector type is spelled out so that the two brace lists have a
  // type auto can deduce.
  for (const auto& args : {std::vector<std::string>{"po", "export", "R.LXT", "B.LXT", "-o", "b.po"},
                           std::vector<std::string>{"po", "export", "B.LXT", "-o", "b.po"}}) {
    r = langtool(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "B.LXT:1: error: the file begins with a UTF-8 byte-order mark (EF BB BF): the compiler reads it as "
        "part of the first token and skips that line; save the file without it, in the board's code page\n"
        "langtool: po: b.po: nothing is written\n");
    // The sandbox is shared by both rounds, so a file left by the first would show up here in the
    // second as well.
    EXPECT_FALSE(support::file_exists(dir.file("b.po")));
  }
}

// --- Round trip of a translation ---------------------------------------------------

// A full translation of the example, with notes and marks: export, msgmerge
// into a fresh template, import; the tables are the translation's ID for ID,
// the notes and marks stand above their lines again, and gettext kept quiet.
TEST(PoRoundTrip, AFullTranslationOfTheExample) {
  support::Sandbox dir;
  dir.write("ENGLISH.LXT", example());
  std::string german = shouted(example());
  // The note goes in where the text "SM011" is first found, which has to be the head of its line.
  // The search for SM023 comes after it and so works on the shifted text.
  german.insert(german.find("SM011"), ";# the bell stays\r\n");
  german.insert(german.find("SM023"), ";!same\r\n");
  dir.write("GERMAN.LXT", german);
  auto r = langtool(dir, {"po", "export", "ENGLISH.LXT", "GERMAN.LXT", "-o", "de.po", "--language", "de"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(langtool(dir, {"po", "export", "ENGLISH.LXT", "-o", "vorn.pot"}).status, 0);
  expect_quiet(dir, "msgfmt", {"-c", "-o", "/dev/null", "de.po"});
  // Merging with a template that has no translator's comments shows that the note and the mark are
  // carried over from de.po.
  expect_quiet(dir, "msgmerge", {"--quiet", "-o", "merged.po", "de.po", "vorn.pot"});
  r = langtool(dir, {"po", "import", "merged.po", "ENGLISH.LXT", "-o", "BACK.LXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(compiled(dir, "BACK"), compiled(dir, "GERMAN"));
  const std::string back = dir.read("BACK.LXT");
  EXPECT_NE(back.find(";# the bell stays\r\nSM011 "), std::string::npos);
  EXPECT_NE(back.find(";!same\r\nSM023 "), std::string::npos);
  // The status is not asserted, as other strings may be warned of under --strict. The ID is looked
  // for as SM23, since messages write it without leading zeros.
  const auto c = langtool(dir, {"check", "--strict", "BACK.LXT", "ENGLISH.LXT"});
  EXPECT_EQ(c.err.find("SM23"), std::string::npos) << c.err;
}

// --- Command lines --------------------------------------------------------------------

TEST(TranslateCommandLine, OptionsInTheWrongPlace) {
  struct Row {
    std::vector<std::string> args;
    std::string first_line;
  };
  // Each row needs at least two arguments, as the trace below reads args[0] and args[1].
  const Row rows[] = {
      {{"po", "export", "R.LXT", "--use-fuzzy"}, "langtool: po: --use-fuzzy belongs to import\n"},
      {{"po", "export", "R.LXT", "--previous", "R.LXT"},
       "langtool: po: --previous needs the TRANSLATION made against OLD_REFERENCE\n"},
      {{"po", "import", "x.po", "R.LXT", "-o", "O.LXT", "--previous", "R.LXT"},
       "langtool: po: --previous belongs to export\n"},
      {{"update", "R.LXT", "R.LXT"},
       "langtool: update: needs TRANSLATION, OLD_REFERENCE and NEW_REFERENCE\n"},
      {{"update", "R.LXT", "R.LXT", "R.LXT", "R.LXT"}, "langtool: update: one file too many: R.LXT\n"},
      {{"update", "R.LXT", "R.LXT", "R.LXT", "--previous"}, "langtool: update: unknown option --previous\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1] + " " + row.args.back());
    support::Sandbox dir;
    // R.LXT exists, so a missing reference cannot be the cause of a failure. x.po does not, and
    // its row still expects the complaint about the option.
    dir.write("R.LXT", "SM001 one\r\n");
    const auto r = langtool(dir, row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), row.first_line);
    EXPECT_FALSE(support::file_exists(dir.file("O.LXT")));
  }
}

// The copy that writes the control bytes as escapes is larger than what
// libgettextpo wrote: a file-size limit between the two cuts only the
// copy, and the old file must stay.
TEST(QuietGettext, ACutEscapedCopyLeavesTheOldFile) {
  support::Sandbox dir;
  std::string escapes;
  // An ESC is one raw byte but four characters as an escape, so a hundred of them make the escaped
  // copy about 300 bytes longer than the raw one.
  for (int i = 0; i < 100; ++i) escapes += "\\033";
  dir.write("REF.LXT", "SM001 \"" + escapes + "\"\r\n");
  // A run without a limit gives the full length of the output, from which the limit below is
  // reckoned.
  const auto whole = langtool(dir, {"po", "export", "REF.LXT"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  dir.write("old.pot", "old\n");
  support::RunOptions limited;
  limited.cwd = dir.path();
  limited.timeout_seconds = 60;
  // Ten bytes short of the escaped text is still far above the raw text, as the two are some 300
  // bytes apart.
  limited.file_size_limit =
      static_cast<int64_t>(whole.out.size()) - 10;  // the raw bytes fit, not the escapes
  // The command is put together by hand because langtool takes no limits. It needs the same clock
  // as the first run, or the header and so the length could differ.
  std::vector<std::string> words = {"SOURCE_DATE_EPOCH=1766361600"};
  for (const std::string& word : support::command(kLangtool)) words.push_back(word);
  for (const char* word : {"po", "export", "REF.LXT", "-o", "old.pot"}) words.push_back(word);
  const auto r = support::run("/usr/bin/env", words, limited);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.err, "langtool: po: old.pot: cannot be written (" + support::kFileTooLarge +
                       "); it is left as it was\n");
  EXPECT_EQ(dir.read("old.pot"), "old\n");
}

// A translation written under an N line whose new head is longer: when it
// no longer fits one line, the English stays and a warning says so.
TEST(Update, ATranslationThatNoLongerFitsKeepsTheEnglish) {
  support::Sandbox dir;
  // With 246 letters, NM1, a space and two quotes the line has 252 characters and fits. Under
  // SM000000001 it would have 260, five more than the 255 allowed.
  const std::string long_text(246, 'x');
  dir.write("OLD.LXT", "NM1 Yes\r\n");
  dir.write("NEW.LXT", "SM000000001 Yes\r\nCM1 Yes\r\n");
  dir.write("DE.LXT", "NM1 \"" + long_text + "\"\r\n");
  const auto r = langtool(dir, {"update", "DE.LXT", "OLD.LXT", "NEW.LXT"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The NM line is divided in the new reference, and each half is judged by itself: CM1 is as
  // short as NM1 and takes the translation, while the SM line keeps "Yes".
  EXPECT_EQ(r.out, "SM000000001 Yes\r\nCM1 \"" + long_text + "\"\r\n");
  EXPECT_EQ(
      r.err,
      "DE.LXT:1: warning: SM1: the translation does not fit one line of 255 characters under the head of "
      "NEW.LXT line 1; that line keeps the English string\n");
}

// More translator's lines above one ID than are kept: the nearest stay.
TEST(Marks, TheNearestCommentsStayWhenTheyOverflow) {
  support::Sandbox dir;
  dir.write("REF.LXT", "SM001 one\r\n");
  std::string german;
  // Counting from 1000 keeps the numbers at four digits, so all lines have the same length and the
  // count of those kept can be worked out.
  for (int i = 0; i < 100; ++i)
    german += ";# note " + std::to_string(1000 + i) + std::string(50, '.') + "\r\n";
  german += "SM001 eins\r\n";
  dir.write("DE.LXT", german);
  const auto r = langtool(dir, {"po", "export", "REF.LXT", "DE.LXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("# note 1000"), std::string::npos);
  // Note 1099 stands right above the ID and must be directly followed by the place and the
  // msgctxt, so the overflow has not cut the nearest end.
  const size_t last = r.out.find("# note 1099" + std::string(50, '.') + "\n#: REF.LXT:1\nmsgctxt \"SM001\"");
  EXPECT_NE(last, std::string::npos) << r.out;
  size_t kept = 0;
  for (size_t at = r.out.find("# note "); at != std::string::npos; at = r.out.find("# note ", at + 1)) ++kept;
  // 4095 divided by 64 is 63, as 64 whole lines would fill all 4096 bytes and leave no room for
  // the terminator. Counted back from 1099, that is notes 1037 to 1099.
  EXPECT_EQ(kept,
            (4096u - 1) /
                (62 + 2));  // lines of 62 characters and CR LF, as many as 4096 bytes hold with a terminator
}

}  // namespace
