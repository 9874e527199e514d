// End-to-end tests of langtool report and show: the built program in a fresh
// directory. The page and JSON of the bundled example, and the JSON of a
// small translation against its reference, are compared with golden files
// (VORN_REWRITE_EXPECTED=1 writes them anew from this build instead); a
// hostile source must add nothing to the page; outputs that cannot be
// written leave what was there; show prints the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

// The tests start this binary as a separate process, so they see only what a user sees: exit
// status, the two output streams and the files left behind.
const std::string kLangtool = LANGTOOL_PATH;

// Reads the bundled file afresh on each call, so a test can also compare its own sandbox copy with
// the untouched original after the runs.
std::string example() { return support::read_file(std::string(REPORT_EXAMPLES) + "/english.lxt"); }

// The golden files are tests/data/expected/report/NAME (VORN_REWRITE_EXPECTED=1 rewrites them).
void expect_golden(const std::string& name, const std::string& bytes) {
  // The prefix keeps this suite's golden files in a folder of their own, so callers pass a bare
  // name such as english.json.
  support::expect_as_in_file("report/" + name, bytes);
}

// Googletest builds a new fixture object for each test, so each one starts with its own sandbox
// and must write every source it names. Runs take bare file names, and the messages the tests
// expect repeat those names exactly as given.
class Report : public testing::Test {
 protected:
  support::Sandbox dir_;
  void write(const std::string& name, const std::string& bytes) { dir_.write(name, bytes); }
  std::string read(const std::string& name) { return dir_.read(name); }
  support::RunResult langtool(const std::vector<std::string>& args, support::RunOptions options = {}) {
    return dir_.run(kLangtool, args, options);
  }
};

TEST_F(Report, TheBundledExampleMatchesItsGoldenPageAndJson) {
  write("english.lxt", example());
  const support::RunResult page = langtool({"report", "english.lxt", "-o", "english.html"});
  EXPECT_EQ(page.status, 0);
  // With -o the page goes to the file alone: a successful run prints nothing on either stream.
  EXPECT_EQ(page.out, "");
  EXPECT_EQ(page.err, "");
  expect_golden("english.html", read("english.html"));
  const support::RunResult json = langtool({"report", "--json", "english.lxt"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  expect_golden("english.json", json.out);
  // Standard output and -o carry the same page.
  EXPECT_EQ(langtool({"report", "english.lxt"}).out, read("english.html"));
}

TEST_F(Report, ATranslationAgainstItsReferenceMatchesItsGoldenJson) {
  write("screen.lxt", support::data_file("report/screen.lxt"));
  write("screen_ref.lxt", support::data_file("report/screen_ref.lxt"));
  const support::RunResult json = langtool({"report", "--json", "screen.lxt", "screen_ref.lxt"});
  EXPECT_EQ(json.status, 0);  // an error among the findings, and still 0: the report was written
  EXPECT_EQ(json.err, "");
  expect_golden("screen.json", json.out);
}

// Each row of the page: its anchor, the classes the filters use, and that the
// findings sit in the row of their line.
TEST_F(Report, RowsCarryTheirAnchorsFilterClassesAndFindings) {
  write("screen.lxt", support::data_file("report/screen.lxt"));
  write("screen_ref.lxt", support::data_file("report/screen_ref.lxt"));
  const std::string page = langtool({"report", "screen.lxt", "screen_ref.lxt"}).out;
  struct Row {
    const char* id;
    const char* classes;
    const char* finding;  // a text the row holds, "" for none
  };
  // The rows stand in page order. SM003 comes last because only the reference has it, so it
  // follows the source's own strings. A row with a finding also has the class problem; SM007 lacks
  // changed because there is no reference string to differ from. The finding texts are given as
  // the page escapes them, with &#39; and &quot;.
  const Row kRows[] = {
      {"SM001", "row changed", ""},
      {"SM002", "row problem changed", "screen.lxt:4: warning: SM2: the string reaches column 83"},
      {"SM004", "row problem untranslated", "the same string as the reference"},
      {"SM005", "row problem changed",
       "SM5: the callers&#39; terminal knows no sequence &quot;\\033[5n&quot;"},
      {"SM007", "row problem", "screen.lxt:7: warning: SM7: not in the reference"},
      {"SM008", "row problem changed", "screen.lxt:8: error: SM8: the directives"},
      {"CM001", "row changed", ""},
      {"NM006", "row changed", ""},
      {"SM003", "row problem untranslated", "screen_ref.lxt:4: warning: SM3: missing in screen.lxt"},
  };
  // Offset of the row matched last. Each row must start beyond it, which turns the order of the
  // table into a check on the order of the page.
  size_t at = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.id);
    // The closing quote after the classes makes this an exact match: one class more or fewer, or
    // another order of classes, and the row is not found.
    const std::string head = std::string("<section class=\"") + row.classes + "\" id=\"" + row.id + "\"";
    const size_t found = page.find(head);
    // This has to stop the test, since substr below throws when it is given npos as its start.
    ASSERT_NE(found, std::string::npos);
    EXPECT_GT(found, at) << "rows out of order";
    at = found;
    // Cut at the row's own end tag, so a finding that landed in a neighbouring row cannot satisfy
    // the checks below.
    const std::string body = page.substr(found, page.find("</section>", found) - found);
    // Each row also links to its own anchor, so a reader can copy the address of one string.
    EXPECT_NE(body.find(std::string("href=\"#") + row.id + "\""), std::string::npos);
    if (*row.finding != '\0') {
      EXPECT_NE(body.find(row.finding), std::string::npos) << body;
    } else {
      // A row without findings must not carry even an empty findings block.
      EXPECT_EQ(body.find("class=\"findings\""), std::string::npos) << body;
    }
  }
  // The line of no table is no row: it is listed at the top.
  const size_t other = page.find("Findings on lines of no string");
  ASSERT_NE(other, std::string::npos);
  EXPECT_LT(other, page.find("id=\"SM001\""));
  EXPECT_NE(page.find("screen.lxt:11: warning: line of no table"), other);
}

// The translators' review marks: counted per table (an N line in both), shown
// on their rows with their notes, and only the marks that reach a string line
// count: a blank line or a line of no table ends them, a comment does not.
TEST_F(Report, ReviewMarksAreCountedPerTableAndShownOnTheirRows) {
  write("review.lxt", support::data_file("report/review.lxt"));
  const support::RunResult json = langtool({"report", "--json", "review.lxt"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  expect_golden("review.json", json.out);
  // Checked apart from the golden file, so these counts still hold the build to account in a run
  // that rewrites the golden files. SM counts 3 marks: SM001, SM007 and NM006. CM counts 2: CM001
  // and again NM006, because an N line belongs to both tables.
  EXPECT_NE(json.out.find("\"SM\": {\"translated\": 6, \"same\": 0, \"untranslated\": 0, \"review\": 3,"),
            std::string::npos);
  EXPECT_NE(json.out.find("\"CM\": {\"translated\": 2, \"same\": 0, \"untranslated\": 0, \"review\": 2,"),
            std::string::npos);

  const std::string page = langtool({"report", "review.lxt"}).out;
  // The cells follow the order of the JSON fields: translated, same, untranslated, review. The 6
  // and 3 here are the same numbers as in the JSON above.
  EXPECT_NE(page.find("<tr><th scope=\"row\">SM</th><td>6</td><td>0</td><td>0</td><td>3</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><th scope=\"row\">CM</th><td>2</td><td>0</td><td>0</td><td>2</td>"),
            std::string::npos);
  // The button's data-f value is the class name that the marked rows below carry.
  EXPECT_NE(
      page.find("<button type=\"button\" data-f=\"review\" aria-pressed=\"false\">Needs review</button>"),
      std::string::npos);
  struct Row {
    const char* id;
    const char* classes;
    const char* review;  // the row's review block, "" for none
  };
  // No reference is given here, so no row is changed or untranslated. A marked row is a problem as
  // well as review. CM001 has a mark without notes and so a block without a list, and the notes of
  // SM001 show that text from the source is escaped inside the block too.
  const Row kRows[] = {
      {"SM001", "row problem review",
       "<div class=\"review\"><strong>Needs review</strong>, marked on review.lxt:2<ul><li>was: "
       "&quot;Wrong password!&quot;</li><li>now: &quot;Wrong &lt;password&gt;!&quot;</li></ul></div>"},
      {"CM001", "row problem review",
       "<div class=\"review\"><strong>Needs review</strong>, marked on review.lxt:5</div>"},
      {"SM004", "row", ""},
      {"SM005", "row", ""},
      {"SM007", "row problem review",
       "<div class=\"review\"><strong>Needs review</strong>, marked on review.lxt:13<ul><li>new: the English "
       "string, to translate</li></ul></div>"},
      {"SM008", "row", ""},
      {"NM006", "row problem review",
       "<div class=\"review\"><strong>Needs review</strong>, marked on review.lxt:18<ul><li>now: &quot;More? "
       "&quot;</li></ul></div>"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.id);
    const size_t found =
        page.find(std::string("<section class=\"") + row.classes + "\" id=\"" + row.id + "\"");
    ASSERT_NE(found, std::string::npos);
    const std::string body = page.substr(found, page.find("</section>", found) - found);
    if (*row.review != '\0') {
      // Joining the two texts checks their position as well: the review block must follow the
      // heading directly, with nothing between them.
      EXPECT_NE(body.find(std::string(" &middot; needs review</h2>") + row.review), std::string::npos)
          << body;
    } else {
      // Leaving off the first letter catches both spellings, "Needs review" in the block and
      // "needs review" in the heading.
      EXPECT_EQ(body.find("eeds review"), std::string::npos) << body;
    }
  }
}

// Past eight unknown sequences in a string, one more warning counts the rest,
// in the page and in the JSON alike.
TEST_F(Report, ManyUnknownSequencesEndInACount) {
  std::string many;
  // Adds the escapes \033[0n to \033[9n, written as source text with a backslash and digits, not
  // as real escape bytes. That makes ten different sequences the terminal does not know, two past
  // the limit of eight.
  for (int i = 0; i < 10; ++i) many += "\\033[" + std::to_string(i) + "n";
  write("many.lxt", "SM1 \"" + many + "\"\r\n");
  const std::string page = langtool({"report", "many.lxt"}).out;
  const std::string row = page.substr(page.find("id=\"SM001\""));
  // The row text runs on to the end of the page, so the count stops at the first section end tag,
  // which closes this row.
  const auto count = [&row](const std::string& what) {
    size_t n = 0;
    for (size_t at = row.find(what); at != std::string::npos && at < row.find("</section>");
         at = row.find(what, at + 1))
      ++n;
    return n;
  };
  // Eight named sequences and the one line that counts the rest make 9.
  EXPECT_EQ(count("<li class=\"warning\">"), 9u);
  // The total of list items equals the number of warnings, so the row holds no item of another
  // kind.
  EXPECT_EQ(count("</li>"), 9u);
  // The digits start at 0, so [7n is the eighth sequence and the last one named; [8n and [9n are
  // the 2 in the closing line.
  EXPECT_NE(
      row.find("many.lxt:1: warning: SM1: the callers&#39; terminal knows no sequence &quot;\\033[7n&quot;"),
      std::string::npos);
  EXPECT_NE(row.find("many.lxt:1: warning: SM1: and 2 more sequences the terminal does not know</li>"),
            std::string::npos);
  const std::string json = langtool({"report", "--json", "many.lxt"}).out;
  // The brackets after the text pin the counting line as the last finding in the list.
  EXPECT_NE(json.find("\"text\": \"SM1: and 2 more sequences the terminal does not know\"}\n    ]}"),
            std::string::npos)
      << json;
  // The total counts sequences, not printed lines: 10 here against the 9 entries shown.
  EXPECT_NE(json.find("\"warnings\": 10}"), std::string::npos) << json;  // every sequence counts
}

// ---------------------------------------------------------------------------
// A hostile source adds nothing to the page.

// Every tag of the page, as "name attr attr ...", in order; a '<' that
// starts no well-formed tag gives "?".
std::vector<std::string> tags(const std::string& page) {
  std::vector<std::string> all;
  // The cast matters because isalnum is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  const auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at)) {
    size_t i = at + 1;
    std::string shown;
    // The slash or exclamation mark stays part of the name, so an end tag such as /ul is a kind of
    // its own, apart from ul.
    if (i < page.size() && (page[i] == '/' || page[i] == '!')) shown += page[i++];
    while (i < page.size() && name_char(page[i])) shown += page[i++];
    // A '<' with no name after it, such as one followed by a space, is not well formed.
    bool ok = shown.size() > 0;
    while (ok && i < page.size() && page[i] != '>') {
      // After a name or a quoted value only a blank, a newline or the closing '>' may follow.
      if (page[i] != ' ' && page[i] != '\n') {
        ok = false;
        break;
      }
      while (i < page.size() && (page[i] == ' ' || page[i] == '\n')) ++i;
      std::string attribute;
      while (i < page.size() && name_char(page[i])) attribute += page[i++];
      // Blanks before the '>' end up here with no attribute name. That is still well formed; the
      // test after the loop decides by whether a '>' really follows.
      if (attribute.empty()) break;
      // Only the name is kept and the value dropped, so links to different rows all give the same
      // "a href" and pages with different texts can be compared by kind.
      shown += " " + attribute;
      if (i < page.size() && page[i] == '=') {
        // Values must stand in double quotes. Something like src=x, which a browser would accept,
        // makes the tag "?", and no list of allowed kinds holds that.
        if (page[i + 1] != '"') ok = false;
        // Here i is at the '=' and i + 1 at the opening quote, so the search for the closing quote
        // starts at i + 2. A '>' inside the value therefore does not end the tag.
        const size_t close = page.find('"', i + 2);
        if (close == std::string::npos) ok = false;
        i = close + 1;
      }
    }
    all.push_back(ok && i < page.size() && page[i] == '>' ? shown : "?");
    // After a well-formed tag the search goes on from its '>', so a '<' inside a quoted value is
    // not taken for another tag.
    at = i;
  }
  return all;
}

TEST_F(Report, AHostileSourceAddsNothingToThePage) {
  // Each string tries another way out of its place in the page: a script end tag, an image with a
  // handler, ready-made entities and quotes, terminal title sequences, and then every byte value
  // both as an escape and raw.
  std::string hostile =
      "SM001 \"</script><script>alert(1)</script>\"\r\n"
      "SM002 \"<img src=x onerror=alert(2)>\"\r\n"
      "SM003 \"&amp; &lt; & \\\" ' `\"\r\n"
      "SM004 \"\\033]0;owned title\\007\\033]2;<b>x</b>\\033\\\\\"\r\n"
      "SM005 \"";
  // Writes each byte from 1 to 255 as a backslash and three octal digits. For 200 the digits are
  // 200 / 64 = 3, 200 / 8 % 8 = 1 and 200 % 8 = 0, which gives \310.
  for (int b = 1; b < 256; ++b)
    hostile += "\\" + std::to_string(b / 64) + std::to_string(b / 8 % 8) + std::to_string(b % 8);
  hostile += "\"\r\nSM006 ";
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != '\n' && b != 0x1A)
      hostile += static_cast<char>(b);  // raw: the line reader's own ends aside
  }
  hostile +=
      "\r\n<!-- \"-->\r\n;!review </section><script>alert(3)</script>\x01\r\nSM007 \"--><p onclick=x>\"\r\n";
  // Its name too, as far as the system allows: a Windows name holds none of
  // < > " and no control character.
  const std::string name = VORN_E2E_WINDOWS ? "x&'.lxt" : "x<b>\"&'\x01\x1b.lxt";
  write(name, hostile);
  // The same file serves as source and reference, so its name and strings pass through the page in
  // both roles.
  const support::RunResult r = langtool({"report", name, name});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& page = r.out;

  write("plain.lxt", "SM001 \"plain\"\r\n");
  // The plain page is made with a reference too, so both pages are of the same sort and their
  // kinds of tag can be compared.
  const std::string plain = langtool({"report", "plain.lxt", "plain.lxt"}).out;
  const std::set<std::string> plain_kinds = [&] {
    std::set<std::string> kinds;
    for (const std::string& t : tags(plain)) kinds.insert(t);
    return kinds;
  }();
  // Only the kinds of tag a plain page has, besides the rows' findings and marks.
  const std::set<std::string> allowed_more = {
      "ul class", "/ul",           "li class",  "/li",  "span class title", "p class", "/p", "h2",
      "/h2",      "section class", "div class", "/div", "strong",           "/strong", "ul", "li"};
  for (const std::string& t : tags(page)) {
    // A finer check than the lists below: a span may carry class, or class and title, and any
    // further attribute is reported even if a plain page happened to have it.
    if (t.rfind("span class", 0) == 0 && t != "span class" && t != "span class title") ADD_FAILURE() << t;
    if (plain_kinds.count(t) == 0 && allowed_more.count(t) == 0)
      ADD_FAILURE() << "tag not in a plain page: " << t;
  }
  // One script, ours; no attribute that runs anything; no raw control byte.
  const std::vector<std::string> all = tags(page);
  // tags() gives a bare "script" only for an opening tag without attributes, and exactly one may
  // exist.
  EXPECT_EQ(std::count(all.begin(), all.end(), "script"), 1);
  // Compares everything from the script tag to the end of the page with the plain page, so nothing
  // from the source may reach the script or what follows it.
  const std::string script = page.substr(page.find("<script>"));
  EXPECT_EQ(script, plain.substr(plain.find("<script>")));
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<!--"), std::string::npos);
  for (const char c : page) {
    const auto u = static_cast<unsigned char>(c);
    // Newline is the one control byte the page may hold; even a tab or a carriage return fails.
    if (u < 0x20 && u != '\n') ADD_FAILURE() << "raw control byte " << int{u};
    // DEL lies above the printable range, so the test for bytes below 0x20 does not catch it.
    if (u == 0x7F) ADD_FAILURE() << "raw DEL";
  }
  // The texts are there, escaped.
  EXPECT_NE(page.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
  // The raw byte 1 at the end of the review note arrives as the glyph U+263A, the picture the PC
  // character set has for it, so the byte is shown and not lost.
  EXPECT_NE(page.find("<li>&lt;/section&gt;&lt;script&gt;alert(3)&lt;/script&gt;\xE2\x98\xBA</li>"),
            std::string::npos);
  // An entity already in the source is escaped once more: &amp; becomes &amp;amp;, so the reader
  // sees the string as it was written. The backslash before the quote stays visible as well.
  EXPECT_NE(page.find("&amp;amp; &amp;lt; &amp; \\&quot; &#39;"), std::string::npos);
  EXPECT_NE(page.find(VORN_E2E_WINDOWS ? "x&amp;&#39;.lxt"
                                       : "x&lt;b&gt;&quot;&amp;&#39;\xE2\x98\xBA\xE2\x86\x90.lxt"),
            std::string::npos);
  // The same holds for the JSON: it parses as one object whatever the source.
  const support::RunResult json = langtool({"report", "--json", name});
  ASSERT_EQ(json.status, 0);
  for (const char c : json.out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\n') ADD_FAILURE() << "raw control byte in the JSON " << int{u};
  }
  EXPECT_NE(json.out.find(VORN_E2E_WINDOWS ? "\"source\": \"x&'.lxt\""
                                           : "\"source\": \"x<b>\\\"&'\\u0001\\u001B.lxt\""),
            std::string::npos)
      << json.out.substr(0, 80);
}

// ---------------------------------------------------------------------------
// Files that cannot be read, outputs that cannot be written.

TEST_F(Report, SourcesThatCannotBeReadAndCommandLines) {
  write("english.lxt", example());
  // A second name for the source, to show that the check for writing over an input follows links.
  std::filesystem::create_symlink("english.lxt", dir_.file("link.lxt"));
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string usage =
      "Usage: langtool report [--json] SOURCE [REFERENCE] [-o FILE]\nTry \"langtool report --help\" for "
      "more.\n";
  const std::string cannot_open = ": cannot be opened as a file (missing, unreadable or a directory)\n";
  // The status tells the kind of failure: 2 for a wrong command line, which alone adds the usage
  // text, 3 for a source that cannot be opened, 4 for an output that cannot be written. The name
  // ./ENGLISH.LXT is refused although a case-sensitive file system would treat it as another file.
  const Row kRows[] = {
      {{"report", "none.lxt"}, 3, "langtool: report: none.lxt" + cannot_open},
      {{"report", "english.lxt", "none.lxt"}, 3, "langtool: report: none.lxt" + cannot_open},
      {{"report", "."}, 3, "langtool: report: ." + cannot_open},
      {{"report"}, 2, "langtool: report: no SOURCE to report on\n" + usage},
      {{"report", "english.lxt", "-o"},
       2,
       "langtool: report: -o needs the name of the file to write\n" + usage},
      {{"report", "--html", "english.lxt"}, 2, "langtool: report: unknown option --html\n" + usage},
      {{"report", "a", "b", "c"}, 2, "langtool: report: more than SOURCE and REFERENCE given: c\n" + usage},
      {{"report", "english.lxt", "-o", "english.lxt"},
       4,
       "langtool: report: english.lxt: is the same file as the input english.lxt; nothing is read or "
       "written\n"},
      {{"report", "english.lxt", "-o", "./ENGLISH.LXT"},
       4,
       "langtool: report: ./ENGLISH.LXT: is the same file as the input english.lxt; nothing is read or "
       "written\n"},
      {{"report", "english.lxt", "english.lxt", "-o", "link.lxt"},
       4,
       "langtool: report: link.lxt: is the same file as the input english.lxt; nothing is read or written\n"},
      {{"report", "english.lxt", "-o", "no/such/dir/page.html"},
       4,
       "langtool: report: no/such/dir/page.html: No such file or directory; "
       "nothing is read or written\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.args.back());
    const support::RunResult r = langtool(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
  }
  // Several rows named the source as their output, directly, in capitals or through the link, and
  // its bytes must have survived them all.
  EXPECT_EQ(read("english.lxt"), example());
}

TEST_F(Report, AShortWriteLeavesTheOldPageAndNoScratchFile) {
  write("english.lxt", example());
  write("page.html", "the old page");
  support::RunOptions limit;
  // The limit must stay well below the size of the page, or the write would succeed and the test
  // would prove nothing.
  limit.file_size_limit = 10000;  // the page is about 28 KB
  const support::RunResult r = langtool({"report", "english.lxt", "-o", "page.html"}, limit);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "langtool: report: page.html: cannot be written (" + support::kFileTooLarge +
                       "); it is left as it was\n");
  EXPECT_EQ(read("page.html"), "the old page");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++files;
  }
  // The two files are english.lxt and page.html, both written by the test itself.
  EXPECT_EQ(files, 2u) << "a scratch file was left behind";
}

// An -o that is a directory is refused before anything is written; a device
// (also through a link) is written straight through and stays a device, and
// the link stays a link. (FIFOs, which the output module also writes straight
// through, are tested with the PO commands.)
TEST_F(Report, OutputsThatAreNoRegularFile) {
  write("english.lxt", example());
  std::filesystem::create_directory(dir_.file("folder"));
  std::filesystem::create_symlink("/dev/null", dir_.file("null-link"));
  struct Row {
    const char* name;
    int status;
    const char* err;
  };
  const Row kRows[] = {
      {"/dev/null", 0, ""},
      {"null-link", 0, ""},
      {"folder", 4,
       "langtool: report: folder: is a directory; -o names the file to write; nothing is read or written\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const support::RunResult r = langtool({"report", "english.lxt", "-o", row.name});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
  }
  // A program that renames a finished scratch file over its target would put a regular file where
  // the device or the link was; these checks would show it.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("null-link")));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.file("folder")));
  // The three entries are english.lxt, folder and null-link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3)
      << "a scratch file was left";
}

TEST_F(Report, AFullStandardOutputIsAFailure) {
  write("english.lxt", example());
  support::RunOptions full;
  // On Linux every write to this device fails as if the disk were full. The status is the same 4
  // as for an -o file that cannot be written.
  full.stdout_path = "/dev/full";
  const support::RunResult r = langtool({"report", "english.lxt"}, full);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "langtool: standard output could not be written; what it shows is incomplete\n");
}

// ---------------------------------------------------------------------------
// show

TEST_F(Report, ShowPrintsTheScreenInPlainText) {
  write("english.lxt", example());
  const support::RunResult r = langtool({"show", "--plain", "english.lxt", "SM042", "sm11", "CM8", "NM1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "SM042, line 55:\r\nNew files since your last call:\r\n\r\n"
            "SM011, line 18:\r\n\xE2\x99\xAAWrong password, please try again.\r\n\r\n"
            "CM008, line 60:\r\nLine \xE2\x96\xB4: waiting for a call\r\n\r\n"
            "NM001, line 6:\r\nYes\r\n");
  // A pipe is no terminal: the same without --plain.
  EXPECT_EQ(langtool({"show", "english.lxt", "SM042", "sm11", "CM8", "NM1"}).out, r.out);
}

// On a terminal show sends the string's colours; --plain does not. The
// terminal is a pseudo-terminal in raw mode, so what arrives is what was sent.
TEST_F(Report, ShowColoursOnATerminal) {
  VORN_SKIP_ON_WINDOWS(
      "a pseudo-terminal is a Linux device; Wine's console draws on it with escapes of its own");
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string terminal = ptsname(master);
  const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);  // held open, so the terminal stays
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  // Without raw mode the terminal's output processing could turn each \n into \r\n, and the
  // strings compared below would no longer be the bytes that were sent.
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  // Collects what has arrived until 200 ms pass with nothing new. It is called after the program
  // has ended, so a row's output has to fit in the terminal's own buffer.
  const auto received = [master] {
    std::string all;
    char chunk[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      // The leading :: is needed because the fixture has a read of its own, which takes a file
      // name and would be found first.
      const ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      all.append(chunk, static_cast<size_t>(n));
    }
    return all;
  };
  write("english.lxt", example());
  write("boxes.lxt", "SM1 \"\\033[5;7;31;44m\\311\\315\\273\\033[0m %5d\\033[8mx\"\r\n");
  support::RunOptions to_terminal;
  to_terminal.stdout_path = terminal;
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  // Each change of colour is sent as a full reset followed by foreground, background and then
  // attributes, so 5;7;31;44 comes out as 0;31;44;5;7. The bytes \311\315\273 become the box
  // characters of the PC character set in UTF-8. The placeholder %5d is underlined and padded with
  // two blanks to its width of 5.
  const Row kRows[] = {
      {{"show", "english.lxt", "SM42"},
       "SM042, line 55:\r\n\x1b[0;37;40;1mNew\x1b[0;37;40m files since your last call:\x1b[0m\r\n\r\n"},
      {{"show", "--plain", "english.lxt", "SM42"},
       "SM042, line 55:\r\nNew files since your last call:\r\n\r\n"},
      {{"show", "boxes.lxt", "SM1"},
       "SM001, line 1:\r\n\x1b[0;31;44;5;7m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\x1b[0;37;40m "
       "\x1b[0;37;40;4m%5d  "
       "\x1b[0;37;40;8mx\x1b[0m\r\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.args[1]);
    const support::RunResult r = langtool(row.args, to_terminal);
    EXPECT_EQ(r.status, 0) << r.err;
    // Reading also empties the terminal, so the next row starts with nothing left over from this
    // one.
    EXPECT_EQ(received(), row.out);
  }
  close(slave);
  close(master);
}

TEST_F(Report, ShowNamesWhatItCannotShow) {
  write("english.lxt", example());
  // With 85 characters the string passes the 80 columns by 5, which gives the five x on the second
  // line below.
  write("wide.lxt", "SM1 \"" + std::string(85, 'x') + "\"\r\n");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string usage =
      "Usage: langtool show [--plain] SOURCE ID...\nTry \"langtool show --help\" for more.\n";
  // An ID that is well formed but not in the file gives status 1, and the other strings are still
  // shown. A malformed ID, such as SM1000 with its four digits, gives 2 and shows nothing. A
  // string that is too wide is no failure: the remark about its width goes to standard output with
  // the string, and the status stays 0.
  const Row kRows[] = {
      {{"show", "english.lxt", "SM34", "NM2"},
       1,
       "NM002, line 7:\r\nNo\r\n",
       "langtool: show: english.lxt: has no string SM34\n"},
      {{"show", "english.lxt", "XM1"}, 2, "", "langtool: show: not an ID such as SM42 or CM7: XM1\n" + usage},
      {{"show", "english.lxt", "SM1000"},
       2,
       "",
       "langtool: show: not an ID such as SM42 or CM7: SM1000\n" + usage},
      {{"show", "english.lxt"}, 2, "", "langtool: show: no ID to show\n" + usage},
      {{"show"}, 2, "", "langtool: show: no SOURCE to show strings of\n" + usage},
      {{"show", "none.lxt", "SM1"},
       3,
       "",
       "langtool: show: none.lxt: cannot be opened as a file (missing, unreadable or a directory)\n"},
      {{"show", "wide.lxt", "SM1"},
       0,
       "SM001, line 1:\r\n" + std::string(80, 'x') +
           "\r\nxxxxx\r\n"
           "(reaches column 85: past the screen's 80 columns, the board wraps it)\r\n",
       ""},
  };
  for (const Row& row : kRows) {
    // The row with "show" alone has no second argument, so its trace must not read args[1].
    SCOPED_TRACE(row.args.size() > 1 ? row.args[1] + " " + row.args.back() : "show");
    const support::RunResult r = langtool(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
  }
}

}  // namespace
