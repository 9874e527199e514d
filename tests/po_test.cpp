// End-to-end tests of langtool po: export and import run as programs in a
// fresh directory; gettext's own msgfmt, msgcat and msgmerge read what the
// export writes (skipped where gettext is not installed); the round trip
// source -> export -> import -> langcomp gives the original's tables, for the
// bundled example and for random sources of every byte the code page maps;
// bad input gives a clear message and status and leaves the output as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "peers.h"
#include "support.h"
#include "table_image.h"

namespace {

const std::string kLangtool = LANGTOOL_PATH;
const std::string kLangcomp = LANGCOMP_PATH;
const std::string kExamples = LANGTOOL_EXAMPLES;
const std::string kSystemFile("\x0C\x00", 2);  // a vorn.sys the compiler accepts
const std::string kGettextDir = "/usr/bin/";

bool have(const std::string& program) { return support::file_exists(kGettextDir + program); }

// langtool with a fixed clock, so that the header's dates are known.
support::RunResult langtool(const support::Sandbox& dir, const std::vector<std::string>& args,
                            const support::RunOptions& extra = {}) {
  std::vector<std::string> all = {"SOURCE_DATE_EPOCH=1766361600"};  // 2025-12-22 00:00 UTC
  for (const std::string& word : support::command(kLangtool)) all.push_back(word);
  all.insert(all.end(), args.begin(), args.end());
  support::RunOptions options = extra;
  return dir.run("/usr/bin/env", all, options);
}

// A run that failed must leave no file of its own beside its output (the
// one it writes in first is OUTPUT.XXXXXX).
void expect_nothing_beside(const support::Sandbox& dir, const std::string& output) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.size() > output.size() && name.compare(0, output.size() + 1, output + ".") == 0)
        << name << " is left beside " << output;
  }
}

support::RunResult gettext(const support::Sandbox& dir, const std::string& program,
                           const std::vector<std::string>& args) {
  support::RunOptions options;
  return dir.run(kGettextDir + program, args, options);
}

// The lines of a program's standard error that are not of the given kinds.
std::string lines_other_than(const std::string& err, const std::vector<std::string>& expected) {
  std::string rest;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    bool known = false;
    for (const std::string& e : expected) known = known || line.find(e) != std::string::npos;
    if (!known) rest += line + "\n";
    at = end + 1;
  }
  return rest;
}

// A template's header keeps the placeholders msginit fills in.
const std::vector<std::string> kTemplateWarnings = {"still has the initial default value"};

// msgfmt --check-format --check-header and msgcat on an export: status 0, and
// nothing but the warnings named.
void expect_gettext_accepts(const support::Sandbox& dir, const std::string& po, bool is_template) {
  VORN_NEED_PEER(have("msgfmt"), "msgfmt", "package gettext");
  VORN_NEED_PEER(have("msgcat"), "msgcat", "package gettext");
  SCOPED_TRACE(po);
  const auto fmt = gettext(dir, "msgfmt", {"--check-format", "--check-header", "-o", "/dev/null", po});
  EXPECT_EQ(fmt.status, 0) << fmt.err;
  EXPECT_EQ(lines_other_than(fmt.err, is_template ? kTemplateWarnings : std::vector<std::string>{}), "");
  const auto cat = gettext(dir, "msgcat", {"-o", "/dev/null", po});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.err, "");  // the board's line breaks and control bytes are spelled so that it keeps quiet
}

// --- Tables, read with the companion's own table reader ---------------------

// The string every ID of a compiled table leads to; empty when the table is bad.
std::vector<std::string> table_strings(const std::string& file) {
  const std::string bytes = support::read_file(file);
  const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const TableCheck check = table_check(span);
  std::vector<std::string> out;
  if (!check.ok) return out;
  for (uint16_t id = 0; id <= check.highest; ++id) out.push_back(table_string(span, table_entry(span, id)));
  return out;
}

struct Tables {
  std::vector<std::string> s, c;
};

// Compiles `source` as LANG.LXT in a directory of its own.
Tables compile(const std::string& source) {
  support::Sandbox dir;
  dir.write("vorn.sys", kSystemFile);
  dir.write("LANG.LXT", source);
  support::RunOptions options;
  const auto r = dir.run(kLangcomp, {"LANG"}, options);
  EXPECT_EQ(r.status, 0) << r.out;
  return {table_strings(dir.file("LANG.SLN")), table_strings(dir.file("LANG.CLN"))};
}

void expect_same_tables(const std::string& want_source, const std::string& got_source) {
  const Tables want = compile(want_source);
  const Tables got = compile(got_source);
  ASSERT_FALSE(want.s.empty());
  ASSERT_FALSE(want.c.empty());
  EXPECT_EQ(got.s, want.s);
  EXPECT_EQ(got.c, want.c);
}

std::string example() { return support::read_file(kExamples + "/english.lxt"); }

// --- Export -------------------------------------------------------------------

TEST(PoExport, TemplateOfTheExample) {
  support::Sandbox dir;
  dir.write("english.lxt", example());
  const auto r = langtool(dir, {"po", "export", "english.lxt", "-o", "en.pot"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "en.pot: a template of 59 entries from english.lxt\r\n");
  EXPECT_EQ(r.err, "");
  const std::string pot = dir.read("en.pot");
  const std::string head =
      "# Translation template of english.lxt for the Vorn board, made by langtool po export.\n"
      "#, fuzzy\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Project-Id-Version: english.lxt\\n\"\n"
      "\"Report-Msgid-Bugs-To: \\n\"\n"
      "\"POT-Creation-Date: 2025-12-22 00:00+0000\\n\"\n"
      "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
      "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
      "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
      "\"Language: \\n\"\n"
      "\"MIME-Version: 1.0\\n\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n"
      "\"X-Generator: langtool po export\\n\"\n"
      "\n"
      "#. ---- Answers shared by both tables (IDs 1 to 6 in each) -----------------------\n"
      "#: english.lxt:6\n"
      "msgctxt \"NM001\"\n"
      "msgid \"Yes\"\n"
      "msgstr \"\"\n"
      "\n"
      "#: english.lxt:7\n"
      "msgctxt \"NM002\"\n";
  EXPECT_EQ(pot.substr(0, head.size()), head);
  // The comment directly above a line is its note; the ID as written is its context.
  EXPECT_NE(pot.find("#. the old \"quote\" prompt is retired; its ID stays free\n#: english.lxt:46\n"
                     "msgctxt \"SM035\"\nmsgid \"Sent to \\\\\\\\HUB\\\\MAIL for the network.\\n\"\n"),
            std::string::npos);
  EXPECT_NE(pot.find("msgctxt \"cm022\"\n"), std::string::npos);
  // CR LF is PO's line break; BEL is its control picture U+2407.
  EXPECT_NE(pot.find("msgid \"\xE2\x90\x87Wrong password, please try again.\\n\"\n"), std::string::npos);
  expect_gettext_accepts(dir, "en.pot", true);
}

TEST(PoExport, TranslationGoesIntoMsgstrAndToStandardOutput) {
  support::Sandbox dir;
  dir.write("en.lxt", "; greeting\r\nNM001 Yes\r\nSM002 \"Hello\\r\\n\"\r\nCM003 \"%d calls\\n\"\r\n");
  dir.write("de.lxt",
            "NM001 Ja\r\nSM002 \"Hallo \\204\\r\\n\"\r\n");  // CP437 0x84: a-umlaut
  const auto r = langtool(dir, {"po", "export", "en.lxt", "de.lxt", "--language", "de"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"Language: de\\n\"\n"), std::string::npos);
  EXPECT_NE(r.out.find("\"PO-Revision-Date: 2025-12-22 00:00+0000\\n\"\n\"Last-Translator: \\n\"\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("#. greeting\n#: en.lxt:2\nmsgctxt \"NM001\"\nmsgid \"Yes\"\nmsgstr \"Ja\"\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("msgctxt \"SM002\"\nmsgid \"Hello\\n\"\nmsgstr \"Hallo \xC3\xA4\\n\"\n"),
            std::string::npos)
      << r.out;
  // A lone LF is its control picture U+240A, so that it comes back without a CR.
  EXPECT_NE(r.out.find("#, c-format\nmsgctxt \"CM003\"\nmsgid \"%d calls\xE2\x90\x8A\"\nmsgstr \"\"\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("#, fuzzy"), std::string::npos);
  dir.write("de.po", r.out);
  expect_gettext_accepts(dir, "de.po", false);
}

// The whole file, byte for byte, as the export has always written it
// (tests/data/po/english-cp850.po): how libgettextpo is driven, its
// switches included, must not change a byte of what it writes.
TEST(PoExport, TheExampleAgainstItselfIsTheGoldenFile) {
  support::Sandbox dir;
  dir.write("english.lxt", example());
  const auto r =
      langtool(dir, {"po", "export", "english.lxt", "english.lxt", "--language", "en", "--charset", "CP850"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, support::data_file("po/english-cp850.po"));
}

// A later line for a table and ID wins in the compiler, so an earlier one
// gets no entry; an N line takes the S table's string of a translation
// that gives the two tables different strings.
TEST(PoExport, OverriddenLinesAndSplitTables) {
  support::Sandbox dir;
  dir.write("en.lxt", "SM001 old\r\nNM002 both\r\nSM001 new\r\nSM002 only-s\r\n");
  dir.write("de.lxt", "SM001 neu\r\nSM003 x\r\nCM003 y\r\nNM004 z\r\nSM005 a\r\nCM005 b\r\n");
  dir.write("split.lxt", "SM001 new\r\nSM002 s\r\nCM002 c\r\n");
  auto r = langtool(dir, {"po", "export", "en.lxt", "de.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "en.lxt:1: warning: SM001 is given again at line 3, which wins; this line gets no entry\n");
  EXPECT_EQ(r.out.find("msgid \"old\""), std::string::npos);
  EXPECT_NE(r.out.find("msgctxt \"SM001\"\nmsgid \"new\"\nmsgstr \"neu\"\n"), std::string::npos);
  // NM002 now decides only the C table (SM002 follows it).
  EXPECT_NE(r.out.find("msgctxt \"NM002\"\nmsgid \"both\"\nmsgstr \"\"\n"), std::string::npos);
  r = langtool(dir, {"po", "export", "en.lxt", "split.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("msgctxt \"NM002\"\nmsgid \"both\"\nmsgstr \"c\"\n"), std::string::npos);
  EXPECT_NE(r.out.find("msgctxt \"SM002\"\nmsgid \"only-s\"\nmsgstr \"s\"\n"), std::string::npos);
  dir.write("n.lxt", "NM002 both\r\n");
  r = langtool(dir, {"po", "export", "n.lxt", "split.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "langtool: po: warning: split.lxt: SM2 and CM2 differ; the entry NM002 takes SM2's string\n");
  EXPECT_NE(r.out.find("msgctxt \"NM002\"\nmsgid \"both\"\nmsgstr \"s\"\n"), std::string::npos);
}

// --- Round trips ----------------------------------------------------------------

struct Trip {
  std::string reference;
  std::string translation;
  std::string charset = "CP437";
};

// export REFERENCE TRANSLATION, import into the reference's layout, compile
// both: the tables are the translation's, ID for ID.
void round_trip(const Trip& trip) {
  support::Sandbox dir;
  dir.write("ref.lxt", trip.reference);
  dir.write("tr.lxt", trip.translation);
  auto r = langtool(dir, {"po", "export", "ref.lxt", "tr.lxt", "-o", "tr.po", "--charset", trip.charset,
                          "--language", "xx"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.err, "");
  expect_gettext_accepts(dir, "tr.po", false);
  r = langtool(dir, {"po", "import", "tr.po", "ref.lxt", "-o", "back.lxt", "--charset", trip.charset});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("keep the reference's string"), std::string::npos) << r.out;
  expect_same_tables(trip.translation, dir.read("back.lxt"));
}

TEST(PoRoundTrip, TheExampleComesBackByteForByte) {
  round_trip({.reference = example(), .translation = example()});
  support::Sandbox dir;
  dir.write("english.lxt", example());
  ASSERT_EQ(langtool(dir, {"po", "export", "english.lxt", "english.lxt", "-o", "en.po"}).status, 0);
  const auto r = langtool(dir, {"po", "import", "en.po", "english.lxt", "-o", "back.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "back.lxt: 59 string lines, 59 translated\r\n");
  EXPECT_EQ(dir.read("back.lxt"), example());  // the example is CR LF throughout
}

// A string of the given bytes, written as the compiler reads it: letters as
// they are, every other byte as a three-digit octal escape.
std::string source_string(const std::string& bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out += ch;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    }
  }
  return out + "\"";
}

// A source whose strings hold every byte value the code page maps (in
// `bytes`), shuffled over S, C and N lines with comments and blank lines;
// no string begins or ends with a line feed or CR LF (both a PO line
// break), and every '%' is doubled, so msgfmt's newline and format checks
// hold between any two such sources.
std::string random_source(std::mt19937& rng, const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> pool = bytes;
  std::shuffle(pool.begin(), pool.end(), rng);
  std::string out = "; random language\r\n";
  size_t next = 0;
  const auto line = [&](const char* letter, unsigned id) {
    std::string s;
    const size_t length = 1 + rng() % 40;
    for (size_t i = 0; i < length; ++i) {
      const unsigned char c = next < pool.size() ? pool[next++] : bytes[rng() % bytes.size()];
      s += static_cast<char>(c);
      if (c == '%') s += '%';  // "%%" alone keeps the directives of any two strings alike
    }
    if (s.front() == '\n') s.front() = 'A';
    if (s.size() >= 2 && s[0] == '\r' && s[1] == '\n') s.front() = 'A';  // CR LF is a PO line break
    if (s.back() == '\n') s.back() = 'Z';
    char head[16];
    std::snprintf(head, sizeof head, "%s%03u ", letter, id);
    out += head + source_string(s) + "\r\n";
    if (rng() % 5 == 0) out += rng() % 2 ? "\r\n" : "; a note\r\n";
  };
  for (unsigned id = 1; id <= 20; ++id) line("NM", id);
  for (unsigned id = 21; id <= 70; ++id) line("SM", id);
  for (unsigned id = 21; id <= 70; ++id) line("CM", id);
  return out;
}

TEST(PoRoundTrip, RandomSourcesOfEveryMappedByte) {
  struct Page {
    std::string charset;
    std::vector<unsigned char> unmapped;
  };
  for (const Page& page :
       {Page{"CP437", {}}, Page{"CP850", {}}, Page{"CP1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}}}) {
    std::vector<unsigned char> bytes;
    for (unsigned c = 1; c <= 255; ++c) {
      if (std::find(page.unmapped.begin(), page.unmapped.end(), c) == page.unmapped.end())
        bytes.push_back(static_cast<unsigned char>(c));
    }
    for (const unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(page.charset + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      const std::string reference = random_source(rng, bytes);
      const std::string translation = random_source(rng, bytes);
      round_trip({.reference = reference, .translation = translation, .charset = page.charset});
    }
  }
}

// --- msgmerge -----------------------------------------------------------------

// An older translation merged into a newer template keeps its translations,
// marks the entries whose string changed fuzzy and keeps removed ones as
// obsolete; import keeps the reference's string for the fuzzy ones, counts
// them, and passes over the obsolete ones.
TEST(PoMerge, FuzzyEntriesAfterMsgmergeAreCounted) {
  VORN_NEED_PEER(have("msgmerge"), "msgmerge", "package gettext");
  support::Sandbox dir;
  dir.write("old.lxt",
            "SM001 \"Good morning\"\r\nSM002 \"Read which area? \"\r\nSM003 Quit\r\nSM005 Gone\r\n");
  dir.write("de.lxt", "SM001 \"Guten Morgen\"\r\nSM002 \"Welches Brett? \"\r\nSM003 Ende\r\nSM005 Weg\r\n");
  dir.write("new.lxt",
            "SM001 \"Good morning\"\r\nSM002 \"Read which message area? \"\r\nSM003 Quit\r\n"
            "SM004 \"New line\"\r\n");
  ASSERT_EQ(langtool(dir, {"po", "export", "old.lxt", "de.lxt", "-o", "de.po"}).status, 0);
  ASSERT_EQ(langtool(dir, {"po", "export", "new.lxt", "-o", "new.pot"}).status, 0);
  const auto m = gettext(dir, "msgmerge", {"--quiet", "-o", "merged.po", "de.po", "new.pot"});
  ASSERT_EQ(m.status, 0) << m.err;
  const std::string merged = dir.read("merged.po");
  EXPECT_NE(merged.find("msgctxt \"SM001\"\nmsgid \"Good morning\"\nmsgstr \"Guten Morgen\"\n"),
            std::string::npos);
  EXPECT_NE(
      merged.find(
          "#, fuzzy\nmsgctxt \"SM002\"\nmsgid \"Read which message area? \"\nmsgstr \"Welches Brett? \"\n"),
      std::string::npos)
      << merged;
  EXPECT_NE(merged.find("#~ msgctxt \"SM005\"\n"), std::string::npos);  // a line the new reference lacks
  const auto r = langtool(dir, {"po", "import", "merged.po", "new.lxt", "-o", "GERMAN.LXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "GERMAN.LXT: 4 string lines, 2 translated; 2 keep the reference's string: 1 fuzzy, 1 untranslated, 0 "
      "outdated, 0 not in merged.po\r\n");
  EXPECT_EQ(dir.read("GERMAN.LXT"),
            "SM001 \"Guten Morgen\"\r\nSM002 \"Read which message area? \"\r\nSM003 \"Ende\"\r\nSM004 \"New "
            "line\"\r\n");
}

// Without msgmerge, an entry whose msgid is no longer the reference's string
// is outdated: it keeps the reference's string with a warning.
TEST(PoImport, OutdatedAndMissingEntriesKeepTheReference) {
  support::Sandbox dir;
  dir.write("old.lxt", "SM001 one\r\nSM002 two\r\n");
  dir.write("de.lxt", "SM001 eins\r\nSM002 zwei\r\n");
  dir.write("new.lxt", "SM001 one\r\nSM002 TWO\r\nSM003 three\r\n");
  ASSERT_EQ(langtool(dir, {"po", "export", "old.lxt", "de.lxt", "-o", "de.po"}).status, 0);
  const auto r = langtool(dir, {"po", "import", "de.po", "new.lxt", "-o", "out.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.err,
      "de.po:24: warning: SM002: its msgid is not the string of new.lxt line 2 any more; that string is kept "
      "(msgmerge marks such entries fuzzy)\n");
  EXPECT_EQ(
      r.out,
      "out.lxt: 3 string lines, 1 translated; 2 keep the reference's string: 0 fuzzy, 0 untranslated, 1 "
      "outdated, 1 not in de.po\r\n");
  EXPECT_EQ(dir.read("out.lxt"), "SM001 \"eins\"\r\nSM002 TWO\r\nSM003 three\r\n");
}

// --- Layout and encoding --------------------------------------------------------

TEST(PoImport, KeepsTheLayoutAndWritesEachStringOnOneLine) {
  support::Sandbox dir;
  const std::string long_comment = "; " + std::string(300, 'c');  // read as a comment and a line of no table
  dir.write("ref.lxt", "; head\r\n\r\n  SM001   \"a\"   ; a note\r\n" + long_comment +
                           "\r\nXM9 ignored\r\nS \"zero\"\r\nSM002 b\r\nSM003 c\r\nSM004 d\r\n");
  const std::string po =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgctxt \"SM001\"\nmsgid \"a\"\nmsgstr \"x, \\\"y\\\"\\r\\n\"\n\n"
      "msgctxt \"S\"\nmsgid \"zero\"\nmsgstr \"5 apples\"\n\n"
      "msgctxt \"SM002\"\nmsgid \"b\"\nmsgstr \"" +
      std::string(247, 'w') + "\"\n\nmsgctxt \"SM003\"\nmsgid \"c\"\nmsgstr \"" + std::string(248, 'v') +
      "\"\n\nmsgctxt \"SM004\"\nmsgid \"d\"\nmsgstr \"" + std::string(249, 'u') + "\"\n";
  dir.write("de.po", po);
  const auto r = langtool(dir, {"po", "import", "de.po", "ref.lxt", "-o", "out.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = dir.read("out.lxt");
  // The note behind the string stays; a comment longer than the reader's
  // line stays one line; ID 0's bare head "S " gets a quoted
  // string, where "5" would be read as its ID; a 247-character string
  // goes quoted behind "SM002 " in 255 characters, one more without its
  // closing quote, and one more bare.
  EXPECT_EQ(out, "; head\r\n\r\n  SM001   \"x, \\\"y\\\"\\r\\n\"   ; a note\r\n" + long_comment +
                     "\r\nXM9 ignored\r\nS \"5 apples\"\r\nSM002 \"" + std::string(247, 'w') +
                     "\"\r\nSM003 \"" + std::string(248, 'v') + "\r\nSM004 " + std::string(249, 'u') +
                     "\r\n");
  const Tables t = compile(out);
  ASSERT_EQ(t.s.size(), 5u);
  EXPECT_EQ(t.s[0], "5 apples");
  EXPECT_EQ(t.s[1], "x, \"y\"\r\n");
  EXPECT_EQ(t.s[3], std::string(248, 'v'));
  EXPECT_EQ(t.s[4], std::string(249, 'u'));
}

// --- Bad input --------------------------------------------------------------------

const std::string kReference = "; test\r\nSM001 one\r\nSM002 two\r\n";
const std::string kHeader = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
const std::string kOldOutput = "SM001 \"the old translation, kept\"\r\n";

struct BadImport {
  const char* name;
  std::string po = "";  // written to in.po, unless as_directory
  bool as_directory = false;
  std::vector<std::string> extra_args = {};
  int status;
  std::string err;  // the first line of standard error
  std::string reference = kReference;
};

TEST(PoImport, BadInputLeavesTheOutputAsItWas) {
  const std::string bin = std::string("\xDE\x12\x04\x95\0\0\0\0\x02\0\0\0", 12) + std::string(64, '\0');
  const std::vector<BadImport> cases = {
      {.name = "syntax error",
       .po = kHeader + "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"eins\n",
       .status = 1,
       .err = "in.po:7: error: end-of-line within string\n"},
      // A byte 0x5C inside a character: the library's fast reader would take it
      // for a backslash, so it is used for UTF-8 files only; Shift_JIS is
      // refused anyway, as its 0x5C is no backslash.
      {.name = "Shift_JIS with a backslash byte inside a character",
       .po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=Shift_JIS\\n\"\n\nmsgctxt "
             "\"SM001\"\nmsgid "
             "\"one\"\nmsgstr \"\x95\x5C\"\n",
       .status = 1,
       .err = "in.po:2: error: the header's charset \"SHIFT_JIS\" is not one iconv knows that keeps ASCII "
              "(msgconv -t UTF-8 converts a PO file)\n"},
      {.name = "no header",
       .po = "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"eins\"\n",
       .status = 1,
       .err = "langtool: po: in.po: no header entry (msgid \"\"), so its charset is unknown; PO files say "
              "charset=UTF-8\n"},
      {.name = "duplicate msgctxt",
       .po = kHeader +
             "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"eins\"\n\nmsgctxt \"SM001\"\nmsgid \"uno\"\nmsgstr "
             "\"un\"\n",
       .status = 1,
       .err = "in.po:10: error: a second entry for SM001 (the first is at line 6)\n"},
      {.name = "duplicate message",
       .po = kHeader +
             "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"eins\"\n\nmsgctxt \"SM001\"\nmsgid \"one\"\nmsgstr "
             "\"un\"\n",
       .status = 1,
       .err = "in.po:9: error: duplicate message definition\n"},
      {.name = "entry without context",
       .po = kHeader + "msgid \"one\"\nmsgstr \"eins\"\n",
       .status = 1,
       .err = "in.po:5: error: an entry without msgctxt; every entry names its line's table and ID there "
              "(SM012)\n"},
      {.name = "plural entry",
       .po = kHeader + "msgctxt \"SM001\"\nmsgid \"one\"\nmsgid_plural \"ones\"\nmsgstr[0] \"eins\"\n",
       .status = 1,
       .err = "in.po:7: error: SM001: plural forms have no place in a language source\n"},
      {.name = "character the code page lacks",
       .po = kHeader + "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"1 \xE2\x82\xAC\"\n",  // the euro sign
       .status = 1,
       .err = "in.po:6: error: SM001: the character U+20AC has no byte in CP437\n"},
      {.name = "string too long for a line",
       .po = kHeader + "msgctxt \"SM002\"\nmsgid \"two\"\nmsgstr \"" + std::string(250, 'z') + "\"\n",
       .status = 1,
       .err = "in.po:6: error: SM002: the translation cannot be written on one line of 255 characters\n"},
      {.name = "bare string whose first digit would be read as the ID",  // "S " leaves the third character to
                                                                         // the ID
       .po = kHeader + "msgctxt \"S\"\nmsgid \"zero\"\nmsgstr \"7" + std::string(252, 'k') + "\"\n",
       .status = 1,
       .err = "in.po:6: error: S: the translation cannot be written on one line of 255 characters\n",
       .reference = "S zero\r\n"},
      {.name = "malformed UTF-8",
       .po = kHeader + "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"\xFF\"\n",
       .status = 1,
       .err = "in.po:6: error: invalid multibyte sequence\n"},
      {.name = "empty file",
       .po = "",
       .status = 1,
       .err = "langtool: po: in.po: an empty PO file: no header and no entries\n"},
      {.name = "binary file", .po = bin, .status = 1, .err = "in.po:1: error: syntax error\n"},
      {.name = "directory",
       .as_directory = true,
       .status = 3,
       .err = "langtool: po: in.po: cannot be opened as a file (missing, unreadable or a directory)\n"},
      {.name = "NUL byte in a translation",
       .po = kHeader + "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"J" + std::string(1, '\0') + "a\"\n",
       .status = 1,
       .err = "in.po:6: error: a string holds a NUL byte, which would end it there\n"},
      {.name = "NUL escapes in a translation",
       .po = kHeader +
             "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"J\\0a\"\n\nmsgctxt \"SM002\"\nmsgid \"two\"\nmsgstr "
             "\"\\x00\"\n",
       .status = 1,
       .err = "in.po:6: error: a string holds a NUL byte (\\0), which would end it there\n"},
      {.name = "byte-order mark",
       .po = "\xEF\xBB\xBF" + kHeader + "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"eins\"\n",
       .status = 1,
       .err =
           "in.po:1: error: the file begins with a UTF-8 byte-order mark (EF BB BF), which PO files do not "
           "carry; remove those three bytes\n"},
      {.name = "charset with a suffix that changes characters",
       .po = kHeader,
       .extra_args = {"--charset", "CP437//TRANSLIT"},
       .status = 2,
       .err = "langtool: po: CP437//TRANSLIT: a suffix such as //TRANSLIT or //IGNORE would change or drop "
              "characters; name the code page alone\n"},
      {.name = "charset with a suffix that drops characters",
       .po = kHeader,
       .extra_args = {"--charset", "CP437//IGNORE"},
       .status = 2,
       .err = "langtool: po: CP437//IGNORE: a suffix such as //TRANSLIT or //IGNORE would change or drop "
              "characters; name the code page alone\n"},
      {.name = "unknown charset",
       .po = kHeader,
       .extra_args = {"--charset", "NO-SUCH-PAGE"},
       .status = 2,
       .err = "langtool: po: NO-SUCH-PAGE is not a code page iconv knows that keeps ASCII\n"},
      {.name = "charset that is not ASCII",
       .po = kHeader,
       .extra_args = {"--charset", "UTF-16"},
       .status = 2,
       .err = "langtool: po: UTF-16 is not a code page iconv knows that keeps ASCII\n"},
  };
  for (const BadImport& c : cases) {
    SCOPED_TRACE(c.name);
    support::Sandbox dir;
    dir.write("ref.lxt", c.reference);
    dir.write("OUT.LXT", kOldOutput);
    if (c.as_directory) {
      std::filesystem::create_directory(dir.file("in.po"));
    } else {
      dir.write("in.po", c.po);
    }
    std::vector<std::string> args = {"po", "import", "in.po", "ref.lxt", "-o", "OUT.LXT"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const auto r = langtool(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("OUT.LXT"), kOldOutput);
    expect_nothing_beside(dir, "OUT.LXT");
  }
}

// Every byte of a line import keeps comes back as the reference holds it:
// the soft line break 0x8D, 0x1A and a stray CR, which the compiler's line
// reader passes over, in comments and in lines of no table alike.
TEST(PoImport, KeptLinesComeBackByteForByte) {
  support::Sandbox dir;
  const std::string kept =
      "; soft\x8D"
      "break, end\x1A"
      "mark and a stray \r CR\r\n"
      "XM9 \x8D"
      "kept\r\n"
      "SM002 \"two\"  ; a note\x8D\r\n";
  dir.write("ref.lxt", kept + "SM001 one\r\n");
  dir.write("in.po", kHeader + "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"eins\"\n");
  const auto r = langtool(dir, {"po", "import", "in.po", "ref.lxt", "-o", "out.lxt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("out.lxt"), kept + "SM001 \"eins\"\r\n");
}

struct BadExport {
  const char* name;
  std::string reference;
  std::vector<std::string> args;
  int status;
  std::string err;
};

TEST(PoExport, BadInputWritesNothing) {
  const std::vector<BadExport> cases = {
      {.name = "byte the code page leaves unmapped",
       .reference = "SM001 ok\r\nSM002 \"x\\201y\"\r\n",
       .args = {"--charset", "CP1252"},
       .status = 1,
       .err = "ref.lxt:2: error: SM002: byte 0x81 of its string has no character in CP1252\n"},
      {.name = "ID out of range",
       .reference = "SM001 ok\r\nSM1000 big\r\n",
       .args = {},
       .status = 1,
       .err = "ref.lxt:2: error: SM1000: an ID of 1000 or more, at which langcomp stops\n"},
      {.name = "charset with a suffix",
       .reference = "SM001 ok\r\n",
       .args = {"--charset", "CP850//TRANSLIT"},
       .status = 2,
       .err = "langtool: po: CP850//TRANSLIT: a suffix such as //TRANSLIT or //IGNORE would change or drop "
              "characters; name the code page alone\n"},
      {.name = "missing translation",
       .reference = "SM001 ok\r\n",
       .args = {"nosuch.lxt"},
       .status = 3,
       .err = "langtool: po: nosuch.lxt: cannot be opened as a file (missing, unreadable or a directory)\n"},
  };
  for (const BadExport& c : cases) {
    SCOPED_TRACE(c.name);
    support::Sandbox dir;
    dir.write("ref.lxt", c.reference);
    dir.write("out.po", "old");
    std::vector<std::string> args = {"po", "export", "ref.lxt", "-o", "out.po"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = langtool(dir, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("out.po"), "old");
    expect_nothing_beside(dir, "out.po");
  }
  support::Sandbox dir;
  const auto r = langtool(dir, {"po", "export", "nosuch.lxt"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "langtool: po: nosuch.lxt: cannot be opened as a file (missing, unreadable or a directory)\n");
}

// A disk that fills up: the writer's failure is caught, the old file stays.
TEST(PoFiles, FullDiskLeavesTheOldFile) {
  support::Sandbox dir;
  dir.write("english.lxt", example());
  ASSERT_EQ(langtool(dir, {"po", "export", "english.lxt", "english.lxt", "-o", "en.po"}).status, 0);
  dir.write("OUT.LXT", kOldOutput);
  dir.write("out.pot", "old");
  support::RunOptions limit;
  limit.file_size_limit = 1000;
  auto r = langtool(dir, {"po", "import", "en.po", "english.lxt", "-o", "OUT.LXT"}, limit);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "langtool: po: OUT.LXT: cannot be written (" + support::kFileTooLarge +
                       "); it is left as it was\n");
  EXPECT_EQ(dir.read("OUT.LXT"), kOldOutput);
  r = langtool(dir, {"po", "export", "english.lxt", "-o", "out.pot"}, limit);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "langtool: po: out.pot: cannot be written (" + support::kFileTooLarge +
                       "); it is left as it was\n");
  EXPECT_EQ(dir.read("out.pot"), "old");
  expect_nothing_beside(dir, "out.pot");
  expect_nothing_beside(dir, "OUT.LXT");
  // Standard output on a full device.
  support::RunOptions options;
  r = dir.run("/bin/sh", {"-c", support::shell_command(kLangtool) + " po export english.lxt >/dev/full"},
              options);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            "langtool: po: standard output: cannot be written (No space left on device); what it received is "
            "incomplete\n");
}

// The file written beside an output and moved over it ends with the mode of
// a file made in the usual way (the umask's), not the scratch file's 0600.
TEST(PoFiles, AReplacedFileHasTheModeOfACreatedOne) {
  support::Sandbox dir;
  dir.write("english.lxt", example());
  ASSERT_EQ(langtool(dir, {"po", "export", "english.lxt", "-o", "out.pot"}).status, 0);
  ASSERT_EQ(langtool(dir, {"po", "import", "out.pot", "english.lxt", "-o", "OUT.LXT"}).status, 0);
  const auto usual = std::filesystem::status(dir.file("english.lxt")).permissions();
  EXPECT_EQ(std::filesystem::status(dir.file("out.pot")).permissions(), usual);
  EXPECT_EQ(std::filesystem::status(dir.file("OUT.LXT")).permissions(), usual);
}

// An export to standard output is written in a scratch file first. Its name
// cannot be guessed: a link planted under a name made of the program's
// process number (the shell's, which exec keeps) is never written through,
// and the scratch file is gone afterwards.
TEST(PoFiles, TheScratchFileOfStandardOutputIsMadeAnew) {
  VORN_SKIP_ON_WINDOWS(
      "Debian's Wine finds its server under TMPDIR, so a TMPDIR of the test's own cuts the program off from "
      "it (os_test checks TMPDIR on Windows)");
  support::Sandbox dir;
  dir.write("english.lxt", example());
  std::filesystem::create_directory(dir.file("tmp"));
  dir.write("victim", "keep me");
  support::RunOptions options;
  const std::string plant =
      "for stem in langtool langtool-po langtool.po; do for end in '' .tmp .po; do "
      "ln -s ../victim tmp/$stem.$$$end; done; done; ";
  const auto r = dir.run(
      "/bin/sh",
      {"-c", plant + "TMPDIR=tmp exec " + support::shell_command(kLangtool) + " po export english.lxt"},
      options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("msgctxt \"NM001\""), std::string::npos);
  EXPECT_EQ(dir.read("victim"), "keep me");
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("tmp"))) {
    EXPECT_TRUE(entry.is_symlink()) << entry.path() << " is left in TMPDIR";
  }
}

// --- Outputs named by -o -----------------------------------------------------------

namespace fs = std::filesystem;

// A directory with the example, a translation of it and a PO file of the
// two, and what export and import write into plain new files.
struct OutputBench {
  support::Sandbox dir;
  std::string po_bytes;   // po export english.lxt german.lxt
  std::string lxt_bytes;  // po import de.po english.lxt
  OutputBench() {
    dir.write("english.lxt", example());
    dir.write("german.lxt", "NM001 Ja\r\nNM002 Nein\r\n");
    EXPECT_EQ(langtool(dir, {"po", "export", "english.lxt", "german.lxt", "-o", "de.po"}).status, 0);
    po_bytes = dir.read("de.po");
    EXPECT_EQ(langtool(dir, {"po", "import", "de.po", "english.lxt", "-o", "plain.lxt"}).status, 0);
    lxt_bytes = dir.read("plain.lxt");
  }
  // The command that writes OUT, and what it writes there.
  std::vector<std::string> command(bool exporting, const std::string& out) const {
    if (exporting) return {"po", "export", "english.lxt", "german.lxt", "-o", out};
    return {"po", "import", "de.po", "english.lxt", "-o", out};
  }
  const std::string& bytes(bool exporting) const { return exporting ? po_bytes : lxt_bytes; }
};

// No file of a run is left in the directory: only the names given.
void expect_only(const std::string& dir, std::vector<std::string> names) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(found, names);
}

TEST(PoOutputs, ALinkStaysALinkAndItsTargetIsReplacedWhole) {
  VORN_SKIP_ON_WINDOWS(support::kUnixLink);
  for (const bool exporting : {true, false}) {
    SCOPED_TRACE(exporting ? "export" : "import");
    OutputBench b;
    fs::create_directory(b.dir.file("keep"));
    b.dir.write("keep/real", "old");
    fs::create_symlink("keep/real", b.dir.file("out"));
    const auto r = langtool(b.dir, b.command(exporting, "out"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(b.dir.file("out")));
    EXPECT_EQ(fs::read_symlink(b.dir.file("out")), "keep/real");
    EXPECT_EQ(b.dir.read("keep/real"), b.bytes(exporting));
    expect_only(b.dir.file("keep"), {"real"});
  }
}

// What a FIFO receives while `write` runs. The test holds a writer of its
// own open meanwhile, so that its reader never waits for ever, whatever
// `write` does to the FIFO.
std::string read_fifo_during(const std::string& fifo, const std::function<void()>& write) {
  const int keep = open(fifo.c_str(), O_RDWR);
  const int in = open(fifo.c_str(), O_RDONLY);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  write();
  close(keep);
  reader.join();
  close(in);
  return got;
}

// langtool run with a /dev of the test's own (null and full made with mknod,
// fd and stdout as links into /proc) bound over /dev in a mount namespace
// of its own, so that a fault that replaced an output such as /dev/null
// could never touch the system's entries. A status of -1: no such
// namespace can be made here (not root).
support::RunResult langtool_in_own_dev(const support::Sandbox& dir, const std::vector<std::string>& args,
                                       const support::RunOptions& extra = {}) {
  const std::string dev = dir.file("dev");
  support::RunResult none;
  if (fs::create_directory(dev)) {
    if (mknod((dev + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod((dev + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
      return none;
    fs::create_directory_symlink("/proc/self/fd", dev + "/fd");
    fs::create_symlink("/proc/self/fd/1", dev + "/stdout");
  }
  if (!fs::is_character_file(dev + "/null")) return none;
  support::RunOptions probe;
  probe.timeout_seconds = 60;
  if (support::run("/usr/bin/unshare", {"-m", "/bin/true"}, probe).status != 0) return none;
  std::vector<std::string> all = {"-m",
                                  "/bin/sh",
                                  "-c",
                                  "mount --bind \"$0\" /dev && exec \"$@\"",
                                  dev,
                                  "/usr/bin/env",
                                  "SOURCE_DATE_EPOCH=1766361600"};
  for (const std::string& word : support::command(kLangtool)) all.push_back(word);
  all.insert(all.end(), args.begin(), args.end());
  support::RunOptions options = extra;
  const support::RunResult r = dir.run("/usr/bin/unshare", all, options);
  EXPECT_TRUE(fs::is_character_file(dev + "/null"));
  EXPECT_TRUE(fs::is_symlink(dev + "/stdout"));
  return r;
}

// A FIFO and a device node get the bytes straight through and stay what
// they are (once the output was replaced by a regular file, exit 0).
TEST(PoOutputs, AFifoOrADeviceIsWrittenStraightThrough) {
  for (const bool exporting : {true, false}) {
    SCOPED_TRACE(exporting ? "export" : "import");
    OutputBench b;
    ASSERT_EQ(mkfifo(b.dir.file("pipe").c_str(), 0600), 0);
    support::RunResult r;
    const std::string got =
        read_fifo_during(b.dir.file("pipe"), [&] { r = langtool(b.dir, b.command(exporting, "pipe")); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got, b.bytes(exporting));
    EXPECT_TRUE(fs::is_fifo(b.dir.file("pipe")));
    const auto null = langtool_in_own_dev(b.dir, b.command(exporting, "/dev/null"));
    EXPECT_TRUE(null.status == 0 || null.status == -1) << null.err;
    if (mknod(b.dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(b.dir.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
      continue;  // not root: no device nodes of our own
    }
    EXPECT_EQ(langtool(b.dir, b.command(exporting, "null")).status, 0);
    EXPECT_TRUE(fs::is_character_file(b.dir.file("null")));
    const auto full = langtool(b.dir, b.command(exporting, "full"));
    EXPECT_EQ(full.status, 4);
    EXPECT_EQ(
        full.err,
        "langtool: po: full: cannot be written (No space left on device); what it received is incomplete\n");
    EXPECT_EQ(full.out, "");
    EXPECT_TRUE(fs::is_character_file(b.dir.file("full")));
  }
}

TEST(PoOutputs, OwnDescriptorsAreWrittenStraightThrough) {
  OutputBench b;
  const auto r = langtool_in_own_dev(b.dir, b.command(true, "/dev/stdout"));
  if (r.status == -1) GTEST_SKIP() << "no mount namespace with a /dev of the test's own here";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, b.po_bytes);  // the file alone: no summary line inside it
  const auto back = langtool_in_own_dev(b.dir, b.command(false, "/dev/stdout"));
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, b.lxt_bytes);
  support::RunOptions to_file;
  to_file.stdout_path = b.dir.file("captured.lxt");
  EXPECT_EQ(langtool_in_own_dev(b.dir, b.command(false, "/dev/fd/1"), to_file).status, 0);
  EXPECT_EQ(b.dir.read("captured.lxt").substr(0, b.lxt_bytes.size()), b.lxt_bytes);
}

TEST(PoOutputs, AReplacedFileKeepsItsModeOwnerAndGroup) {
  VORN_SKIP_ON_WINDOWS("a file's owner, group and mode bits are Linux's");
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  for (const bool exporting : {true, false}) {
    SCOPED_TRACE(exporting ? "export" : "import");
    OutputBench b;
    b.dir.write("theirs", "old");
    const std::string out = b.dir.file("theirs");
    ASSERT_EQ(chown(out.c_str(), 1234, 4321), 0);
    ASSERT_EQ(chmod(out.c_str(), 0600), 0);
    ASSERT_EQ(langtool(b.dir, b.command(exporting, "theirs")).status, 0);
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(support::read_file(out), b.bytes(exporting));
  }
}

struct SameFileCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

// An output that is one of the inputs, through any spelling or link, is
// refused with the usage status and every file stays as it was.
TEST(PoOutputs, AnOutputThatIsAnInputIsRefused) {
  const std::vector<SameFileCase> cases = {
      {"the translation",
       {"po", "export", "ENGLISH.LXT", "GERMAN.LXT", "-o", "GERMAN.LXT"},
       "langtool: po: GERMAN.LXT: is the same file as the input GERMAN.LXT; nothing is read or written\n"},
      {"the reference through a hard link",
       {"po", "export", "ENGLISH.LXT", "-o", "hard.lxt"},
       "langtool: po: hard.lxt: is the same file as the input ENGLISH.LXT; nothing is read or written\n"},
      {"the PO file",
       {"po", "import", "de.po", "ENGLISH.LXT", "-o", "de.po"},
       "langtool: po: de.po: is the same file as the input de.po; nothing is read or written\n"},
      {"the reference through a link, in another case",
       {"po", "import", "de.po", "ENGLISH.LXT", "-o", "LINK.LXT"},
       "langtool: po: LINK.LXT: is the same file as the input ENGLISH.LXT; nothing is read or written\n"},
      {"a directory",
       {"po", "import", "de.po", "ENGLISH.LXT", "-o", "."},
       "langtool: po: .: is a directory; -o names the file to write; nothing is read or written\n"},
  };
  for (const SameFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.args.back() == "LINK.LXT" && support::skip_case_on_windows(c.name, support::kUnixLink)) continue;
    support::Sandbox dir;
    dir.write("ENGLISH.LXT", example());
    dir.write("GERMAN.LXT", "NM001 Ja\r\n");
    dir.write("de.po", kHeader);
    fs::create_hard_link(dir.file("ENGLISH.LXT"), dir.file("hard.lxt"));
    fs::create_symlink("english.lxt", dir.file("link.lxt"));
    const auto r = langtool(dir, c.args);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("ENGLISH.LXT"), example());
    EXPECT_EQ(dir.read("GERMAN.LXT"), "NM001 Ja\r\n");
    EXPECT_EQ(dir.read("de.po"), kHeader);
    expect_only(dir.path(), {"ENGLISH.LXT", "GERMAN.LXT", "de.po", "hard.lxt", "link.lxt"});
  }
}

// --- Writes that fail -------------------------------------------------------------

// A disk that fills up just behind a line of the library's output leaves a
// file that reads as a whole one, with the same entries: only a check of
// every byte sees that the last translation was cut.
TEST(PoFiles, AnExportCutAtALineEndIsNotTakenForAWholeOne) {
  support::Sandbox dir;
  const std::string words = "a long string of many words that the writer wraps over several lines ";
  dir.write("en.lxt", "SM001 one\r\nSM002 \"" + words + words + words + "\"\r\n");
  dir.write("de.lxt", "SM001 eins\r\nSM002 \"" + words + words + words + "\"\r\n");
  ASSERT_EQ(langtool(dir, {"po", "export", "en.lxt", "de.lxt", "-o", "full.po"}).status, 0);
  const std::string whole = dir.read("full.po");
  const size_t last_line = whole.rfind('\n', whole.size() - 2) + 1;
  ASSERT_EQ(whole.compare(last_line, 1, "\""), 0) << "the last translation must wrap";
  dir.write("out.po", "old");
  support::RunOptions limit;
  limit.file_size_limit = static_cast<int64_t>(last_line);
  const auto r = langtool(dir, {"po", "export", "en.lxt", "de.lxt", "-o", "out.po"}, limit);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "langtool: po: out.po: cannot be written (" + support::kFileTooLarge +
                       "); it is left as it was\n");
  EXPECT_EQ(dir.read("out.po"), "old");
  expect_nothing_beside(dir, "out.po");
}

// A real full disk: a tmpfs of two pages in a mount namespace of the
// test's own, one page taken by the old file, so the export's scratch file
// beside it runs out of room. The old file stays, and so does nothing else.
TEST(PoFiles, ARealFullDiskLeavesTheOldFile) {
  VORN_SKIP_ON_WINDOWS(
      "the disk is mounted in a mount namespace of the test's own, which Wine's server, outside it, does not "
      "see (StandardOutput.ASmallTmpfsFillsUnderTheOutput fills a real disk under a Windows program)");
  support::Sandbox dir;
  dir.write("english.lxt", example());
  fs::create_directory(dir.file("small"));
  support::RunOptions options;
  if (dir.run("/usr/bin/unshare", {"-m", "/bin/true"}, options).status != 0)
    GTEST_SKIP() << "no mount namespace here (not root)";
  const std::string script =
      "mount -t tmpfs -o size=8k tmpfs small || exit 99; printf old >small/out.po; " +
      support::shell_command(kLangtool) +
      " po export english.lxt -o small/out.po; echo \"status $?\"; cat small/out.po; echo; ls small";
  const auto r = dir.run("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script}, options);
  if (r.status == 99) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(r.out, "status 4\nold\nout.po\n");
  EXPECT_EQ(
      r.err,
      "langtool: po: small/out.po: cannot be written (No space left on device); it is left as it was\n");
}

// Too few descriptors, at every count from the loader's own need up: a clear
// message and status 1, never a crash, no file left behind; or the right file.
TEST(PoFiles, TooFewDescriptorsNeverCrash) {
  VORN_SKIP_ON_WINDOWS("a descriptor limit (ulimit -n) is Linux's; Wine itself needs more than those tried");
  OutputBench b;
  b.dir.write("OUT.LXT", kOldOutput);
  b.dir.write("out.po", "old");
  for (int limit = 4; limit <= 12; ++limit) {
    for (const bool exporting : {true, false}) {
      const std::string out = exporting ? "out.po" : "OUT.LXT";
      SCOPED_TRACE((exporting ? "export, descriptors: " : "import, descriptors: ") + std::to_string(limit));
      std::string line = "ulimit -n " + std::to_string(limit) + "; exec '" + kLangtool + "'";
      for (const std::string& arg : b.command(exporting, out)) line += " '" + arg + "'";
      support::RunOptions options;
      const auto r = b.dir.run("/bin/sh", {"-c", line}, options);
      if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos)
        continue;  // too few for the loader: the program never ran
      // Inputs that cannot be opened for want of descriptors, or an output
      // that cannot be made: said, with the system's words.
      ASSERT_TRUE(r.status == 0 || r.status == 3 || r.status == 4) << r.status << " " << r.err;
      if (r.status != 0) {
        EXPECT_NE(r.err.find("(Too many open files)"), std::string::npos) << r.err;
        EXPECT_EQ(b.dir.read(out), exporting ? "old" : kOldOutput);
      } else {
        EXPECT_EQ(b.dir.read(out), b.bytes(exporting));
        b.dir.write(out, exporting ? "old" : kOldOutput);
      }
      expect_nothing_beside(b.dir, out);
    }
  }
}

// One read of the reference fails, at each of its reads in turn (the kernel
// fails it, through strace): the command stops with status 1 and says so
// once, and names no entry as missing because the lines behind the failure
// were never read; the output stays as it was.
TEST(PoFiles, AFailedReadOfTheReferenceIsOneError) {
  VORN_SKIP_ON_WINDOWS("strace fails the calls of Linux programs");
  const std::string strace = "/usr/bin/strace";
  support::Sandbox dir;
  support::RunOptions options;
  if (!support::file_exists(strace) || dir.run(strace, {"-o", "/dev/null", "/bin/true"}, options).status != 0)
    GTEST_SKIP() << "strace cannot trace here";
  dir.write("ref.lxt", kReference);
  dir.write("in.po", kHeader + "msgctxt \"SM001\"\nmsgid \"one\"\nmsgstr \"eins\"\n\n" +
                         "msgctxt \"SM002\"\nmsgid \"two\"\nmsgstr \"zwei\"\n");
  for (const bool exporting : {true, false}) {
    const std::string out = exporting ? "out.po" : "OUT.LXT";
    dir.write(out, kOldOutput);
    for (int nth = 1; nth <= 6; ++nth) {
      SCOPED_TRACE((exporting ? "export, failed read " : "import, failed read ") + std::to_string(nth));
      std::vector<std::string> args = {"-o", "/dev/null", "-P", "ref.lxt", "-e", "trace=read", "-e",
                                       "inject=read:error=EIO:when=" + std::to_string(nth),
                                       // a leak check cannot run under a tracer
                                       "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", kLangtool, "po"};
      const std::vector<std::string> command =
          exporting ? std::vector<std::string>{"export", "ref.lxt", "-o", out}
                    : std::vector<std::string>{"import", "in.po", "ref.lxt", "-o", out};
      args.insert(args.end(), command.begin(), command.end());
      const auto r = dir.run(strace, args, options);
      EXPECT_EQ(r.status, 3) << r.err;
      const std::string rest = lines_other_than(r.err, {"strace: Requested path"});
      const std::string failed =
          "langtool: po: ref.lxt: a read failed before its end, so it was not taken in part\n";
      EXPECT_EQ(rest.substr(0, failed.size()), failed);
      EXPECT_TRUE(rest.size() == failed.size() ||
                  rest.substr(failed.size()).find("langtool: po: " + out + ": nothing is written") == 0)
          << rest;
      EXPECT_EQ(dir.read(out), kOldOutput);
      expect_nothing_beside(dir, out);
    }
  }
}

// A conversion module iconv cannot read (the kernel fails its read, through
// strace) is said to be that, not a code page iconv does not know.
TEST(PoFiles, AnUnreadableConversionModuleIsNamedAsSuch) {
  VORN_SKIP_ON_WINDOWS("iconv's conversion modules are Linux's (and strace fails their reads)");
  const std::string strace = "/usr/bin/strace";
  const std::string module = std::string(VORN_GCONV_DIR) + "/IBM437.so";
  support::Sandbox dir;
  support::RunOptions options;
  VORN_NEED_PEER(support::file_exists(strace), "strace", "package strace");
  if (!support::file_exists(module) || dir.run(strace, {"-o", "/dev/null", "/bin/true"}, options).status != 0)
    GTEST_SKIP() << "strace or iconv's CP437 module is not here";
  dir.write("ref.lxt", kReference);
  const auto r =
      dir.run(strace,
              {"-o", "/dev/null", "-P", module, "-e", "trace=read", "-e", "inject=read:error=EIO:when=1",
               "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", kLangtool, "po", "export", "ref.lxt"},
              options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_other_than(r.err, {"strace: Requested path"}),
            "langtool: po: CP437: iconv knows it, but cannot load its conversion module (unreadable, or no "
            "descriptor left)\n");
  EXPECT_EQ(r.out, "");
}

struct SignalCase {
  const char* name;
  std::string script;  // run by bash in the directory; leaves the status in ./status
  int status;
};

// A run ended by a signal removes its scratch file first and ends with that
// signal's status: waiting on a FIFO nobody reads (SIGINT, SIGTERM, SIGHUP),
// writing into a pipe nobody reads (SIGPIPE), past the file-size limit (SIGXFSZ).
TEST(PoFiles, ASignalLeavesNoScratchFile) {
  VORN_SKIP_ON_WINDOWS("SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ are Linux signals");
  const std::string run = "TMPDIR=tmp '" + kLangtool + "' po export english.lxt";
  const std::string wait_and = "set -m; " + run +
                               " -o fifo & pid=$!; n=0; until [ -n \"$(ls tmp)\" ] || [ $n -ge 500 ]; do "
                               "sleep 0.01; n=$((n+1)); done; kill -";
  const std::string and_wait = " $pid; wait $pid; echo $? >status";
  const std::vector<SignalCase> cases = {
      {"SIGINT", wait_and + "INT" + and_wait, 130},
      {"SIGTERM", wait_and + "TERM" + and_wait, 143},
      {"SIGHUP", wait_and + "HUP" + and_wait, 129},
      {"SIGPIPE", "(sleep 0.3; " + run + "; echo $? >status) | (exec 0<&-; sleep 1)", 141},
      {"SIGXFSZ", "(ulimit -f 2; " + run + " -o out.po; echo $? >status)", 153},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::Sandbox dir;
    dir.write("english.lxt", example());
    dir.write("out.po", "old");
    fs::create_directory(dir.file("tmp"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    support::RunOptions options;
    const auto r = dir.run("/bin/bash", {"-c", c.script}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("status"), std::to_string(c.status) + "\n");
    expect_only(dir.file("tmp"), {});
    EXPECT_EQ(dir.read("out.po"), "old");
    expect_nothing_beside(dir, "out.po");
  }
}

struct UsageCase {
  std::vector<std::string> args;
  std::string first_line;
};

TEST(PoCommandLine, WordsNotUnderstoodGiveStatusTwo) {
  const std::vector<UsageCase> cases = {
      {{"po"}, "langtool: po: export or import?\n"},
      {{"po", "merge", "a"}, "langtool: po: export or import, not merge\n"},
      {{"po", "export"}, "langtool: po: export needs the reference language source\n"},
      {{"po", "export", "a", "b", "c"}, "langtool: po: one file too many: c\n"},
      {{"po", "export", "a", "-o"}, "langtool: po: a value must follow -o\n"},
      {{"po", "export", "a", "-o", "x", "-o", "y"}, "langtool: po: given twice: -o\n"},
      {{"po", "export", "a", "--verbose"}, "langtool: po: unknown option --verbose\n"},
      {{"po", "export", "a", "--language", "de DE"},
       "langtool: po: not a language code (de, pt_BR, sr@latin): de DE\n"},
      {{"po", "import", "a.po"},
       "langtool: po: import needs the PO file and the reference language source\n"},
      {{"po", "import", "a.po", "ref"},
       "langtool: po: import needs -o NAME.LXT, the language source it writes\n"},
      {{"po", "import", "a.po", "ref", "-o", "x", "--language", "de"},
       "langtool: po: --language belongs to export\n"},
  };
  for (const UsageCase& c : cases) {
    support::Sandbox dir;
    const auto r = langtool(dir, c.args);
    SCOPED_TRACE(c.first_line);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.first_line);
    EXPECT_NE(r.err.find("\nUsage: langtool po export REFERENCE"), std::string::npos);
  }
}

}  // namespace
