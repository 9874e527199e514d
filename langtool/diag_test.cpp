// The diagnostics module: the order findings come out in, the bytes of each
// line, a source's bytes shown safely in either locale, and findings handed
// to a caller instead of printed.
#include "diag.h"

#include <gtest/gtest.h>

#include <string>

#include "reset.h"

namespace {

// The fixture shares its name with the struct Diag of diag.h. Inside this unnamed namespace the
// plain name finds the fixture; at global scope it would be ambiguous, so the tests must stay
// within the namespace.
class Diag : public testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    diag_reset();
  }
  // Held tests end with hold still on, and g_diag keeps pointers to names its callers own, so
  // neither may outlast a test.
  void TearDown() override { diag_reset(); }
  // What the call writes to standard error.
  template <class F>
  std::string err_of(F call) {
    // Captures cannot be nested, so call must not use err_of itself. Findings that call leaves
    // unflushed stay in the store and would show up in a later capture.
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
  }
};

std::string quoted(const std::string& text, size_t max, DiagForm form, DiagCode code = DiagCode::kCodePage,
                   size_t room = 256) {
  // The filler makes a missing terminator visible: the result would then run on into '#'
  // characters.
  std::string dst(room, '#');
  return diag_quote({dst.data(), dst.size()}, text.c_str(), text.size(), max, form, code);
}

TEST_F(Diag, FindingsComeOutByFileThenLineThenOrderOfReporting) {
  const std::string out = err_of([] {
    diag_finding({"de.lxt", 45}, DiagSeverity::kError, "SM%u: the third", 3);
    diag_finding({"de.lxt", 17}, DiagSeverity::kWarning, "first");
    diag_finding({"en.lxt", 2}, DiagSeverity::kWarning, "in the other file");
    diag_finding({"de.lxt", 25}, DiagSeverity::kWarning, "second, from a later pass");
    diag_finding({"de.lxt", 45}, DiagSeverity::kNote, "after the third, as reported");
    diag_finding({"de.lxt", 0}, DiagSeverity::kError, "of the whole file");
    diag_flush();
  });
  EXPECT_EQ(out,
            "de.lxt: error: of the whole file\n"
            "de.lxt:17: warning: first\n"
            "de.lxt:25: warning: second, from a later pass\n"
            "de.lxt:45: error: SM3: the third\n"
            "de.lxt:45: note: after the third, as reported\n"
            "en.lxt:2: warning: in the other file\n");
  // Findings are counted when reported, so the flush leaves the totals alone. The sixth finding, a
  // note, is in neither count.
  EXPECT_EQ(g_diag.errors, 2u);
  EXPECT_EQ(g_diag.warnings, 3u);
  EXPECT_EQ(err_of([] { diag_flush(); }), "") << "a flush empties the store";
}

TEST_F(Diag, AFileNamedFirstComesFirst) {
  const std::string out = err_of([] {
    // Takes rank 0 before any finding does. Without it reference.lxt would be named first and lead
    // the output.
    diag_order_file("source.lxt");
    diag_finding({"reference.lxt", 1}, DiagSeverity::kWarning, "r");
    diag_finding({"source.lxt", 9}, DiagSeverity::kWarning, "s");
    diag_flush();
  });
  EXPECT_EQ(out, "source.lxt:9: warning: s\nreference.lxt:1: warning: r\n");
}

TEST_F(Diag, AFindingWithoutAFileSortsLast) {
  const std::string out = err_of([] {
    // A null file gets rank 16, one past the last slot of the file table, and is printed as
    // "langtool" with its line number kept.
    diag_finding({nullptr, 5}, DiagSeverity::kWarning, "of the run");
    diag_finding({"a.lxt", 9}, DiagSeverity::kWarning, "a");
    diag_finding({"b.lxt", 1}, DiagSeverity::kWarning, "b");
    diag_flush();
  });
  EXPECT_EQ(out, "a.lxt:9: warning: a\nb.lxt:1: warning: b\nlangtool:5: warning: of the run\n");
}

TEST_F(Diag, TheSameNameIsOneFileWhereverItsTextLives) {
  std::string again = "de.lxt";  // SOURCE and REFERENCE may be the same file under two argv words
  const std::string out = err_of([&] {
    diag_finding({"de.lxt", 9}, DiagSeverity::kWarning, "b");
    diag_finding({"x.lxt", 1}, DiagSeverity::kWarning, "c");
    // The address differs from the literal's, so file_rank has to match by text to return rank 0
    // again. The string must live until the flush, because the finding keeps only the pointer.
    diag_finding({again.c_str(), 3}, DiagSeverity::kWarning, "a");
    diag_flush();
  });
  EXPECT_EQ(out, "de.lxt:3: warning: a\nde.lxt:9: warning: b\nx.lxt:1: warning: c\n");
}

struct QuoteCase {
  const char* what;
  std::string text;
  size_t max;
  DiagForm form;
  DiagCode code;
  DiagLocale locale;
  const char* charset;  // nullptr: CP437
  std::string expected;
};

TEST_F(Diag, QuoteShowsEveryByteSafely) {
  const auto stands = DiagForm::kAsItStands;
  const auto written = DiagForm::kAsWritten;
  const auto page = DiagCode::kCodePage;
  const auto utf8 = DiagCode::kUtf8;
  const auto u = DiagLocale::kUtf8;
  const auto other = DiagLocale::kOther;
  // Octal escapes take two, three and three bits: 0x1b gives 0, 3, 3, hence \033. In ISO-8859-1
  // the byte 0x85 becomes U+0085, a C1 control, so its slot stays empty and it shows as \205. The
  // literal split after \x1b keeps the hex escape from swallowing "cdef".
  const QuoteCase cases[] = {
      {"a terminal escape sequence", "S\x1b]0;PWNED\x07 \"a\"", 99, stands, page, u, nullptr,
       "S\\033]0;PWNED\\007 \"a\""},
      {"line ends, tab, NUL-free controls, DEL", "a\r\nb\tc\x01\x7f", 99, stands, page, u, nullptr,
       "a\\r\\nb\\tc\\001\\177"},
      {"a source line as it stands keeps its backslashes", "\"Name:\\r\\n\" x", 99, stands, page, u, nullptr,
       "\"Name:\\r\\n\" x"},
      {"a decoded string as the source writes it", "say \"hi\" \\ now", 99, written, page, u, nullptr,
       "say \\\"hi\\\" \\\\ now"},
      {"CP437 in a UTF-8 locale", "Gr\x81\xe1 \xc9\xcd", 99, stands, page, u, nullptr,
       "Gr\xc3\xbc\xc3\x9f \xe2\x95\x94\xe2\x95\x90"},
      {"CP437 in another locale", "Gr\x81\xe1", 99, stands, page, other, nullptr, "Gr\\201\\341"},
      {"ISO-8859-1: its C1 bytes stay escaped", "a\x85\xe9", 99, stands, page, u, "ISO-8859-1",
       "a\\205\xc3\xa9"},
      {"a code page iconv does not know", "a\xe9", 99, stands, page, u, "NO-SUCH-PAGE", "a\\351"},
      {"UTF-8 in a UTF-8 locale", "fa\xc3\xa7on \xe2\x82\xac", 99, stands, utf8, u, nullptr,
       "fa\xc3\xa7on \xe2\x82\xac"},
      {"UTF-8 that is not: a cut, an overlong form, C1, a surrogate", "\xc3 \xc0\xaf \xc2\x9b \xed\xa0\x80",
       99, stands, utf8, u, nullptr, "\\303 \\300\\257 \\302\\233 \\355\\240\\200"},
      {"UTF-8 in another locale", "\xc3\xa7", 99, stands, utf8, other, nullptr, "\\303\\247"},
      {"cut behind max characters, an escape being one",
       "ab\x1b"
       "cdef",
       4, stands, page, u, nullptr, "ab\\033c..."},
      {"a multi-byte character counts as one", "\xc3\xa7\xc3\xa7\xc3\xa7", 2, stands, utf8, u, nullptr,
       "\xc3\xa7\xc3\xa7..."},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    diag_reset();
    // Set after the reset, which puts the locale back to unknown; the system would then be asked
    // and the result would depend on the machine.
    g_diag.locale = c.locale;
    // Also empties the table of upper characters. When the code page cannot be opened the slots
    // are left as they are, so without this the NO-SUCH-PAGE row would show the character that the
    // ISO-8859-1 row before it had stored.
    diag_set_charset(c.charset);
    EXPECT_EQ(quoted(c.text, c.max, c.form, c.code), c.expected);
  }
}

TEST_F(Diag, QuoteStopsAtCountAndAtTheTerminator) {
  g_diag.locale = DiagLocale::kUtf8;
  std::string dst(32, '#');
  EXPECT_STREQ(diag_quote({dst.data(), dst.size()}, "abcdef", 3, 99, DiagForm::kAsItStands), "abc");
  EXPECT_STREQ(diag_quote({dst.data(), dst.size()}, "ab\0cd", 5, 99, DiagForm::kAsItStands), "ab");
}

TEST_F(Diag, QuoteNeverCutsACharacterOrAnEscape) {
  g_diag.locale = DiagLocale::kUtf8;
  // Room for 5 bytes and the terminator: "a" and the escape "\033" fit, then
  // only half of the next two-byte character would.
  EXPECT_EQ(quoted("a\x1b\xc3\xa7z", 99, DiagForm::kAsItStands, DiagCode::kUtf8, 6), "a\\033");
  // After "ab" the escape would need 2 + 4 = 6 bytes, and a room of 5 holds four and the
  // terminator, so not even its backslash is written.
  EXPECT_EQ(quoted("ab\x1b", 99, DiagForm::kAsItStands, DiagCode::kCodePage, 5), "ab");
}

TEST_F(Diag, AControlByteThatReachesALineIsEscapedThere) {
  const std::string out = err_of([] {
    // The store holds these bytes raw; the escaping happens in line_text as the line is put
    // together, for the file name and the text alike.
    diag_finding({"evil\x1b[2J.lxt", 4}, DiagSeverity::kError, "unquoted %s", "te\x07xt");
    diag_flush();
    diag_error("a name with a line break: %s", "x\ny");
  });
  EXPECT_EQ(out,
            "evil\\033[2J.lxt:4: error: unquoted te\\007xt\n"
            "langtool: a name with a line break: x\\ny\n");
}

// Bytes above 127 that reach a line unquoted: kept where the terminal shows
// them as characters, escaped where they are none or may act as controls.
TEST_F(Diag, UpperBytesThatReachALineUnquotedAreCharactersOrEscapes) {
  struct Row {
    DiagLocale locale;
    const char* text;
    const char* shown;
  };
  // In the UTF-8 row, C2 9B is well formed but is the control U+009B, so both bytes are escaped,
  // and E2 82 is cut short by the terminator. In the other locale each byte stands alone: C3 and
  // A9 are both at least A0 and pass, while 9B does not.
  const Row rows[] = {
      {DiagLocale::kUtf8, "caf\xc3\xa9 \x81 \xc2\x9b[2J \xe2\x82",
       "caf\xc3\xa9 \\201 \\302\\233[2J \\342\\202"},
      {DiagLocale::kOther, "caf\xe9 \x9b[2J \xc3\xa9", "caf\xe9 \\233[2J \xc3\xa9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    diag_reset();
    g_diag.locale = row.locale;
    EXPECT_EQ(err_of([&] { diag_error("%s", row.text); }), std::string("langtool: ") + row.shown + "\n");
  }
}

TEST_F(Diag, MessagesWithoutALineNameTheCommand) {
  diag_start("dump", "NAME");
  const std::string name(70000, 'n');  // whole, far past the line buffer and a 16-bit count
  const std::string out = err_of([&] {
    diag_finding({"a.lxt", 1}, DiagSeverity::kWarning, "waiting");
    // Flushes the waiting warning first, which keeps messages in the order they arose. The long
    // line then moves in pieces of 4096 bytes; four fill the batch of 16384, and the fifth sends
    // it out before being added.
    diag_cannot_open(name.c_str());
    diag_cannot_read("b.sln");
  });
  EXPECT_EQ(out,
            "a.lxt:1: warning: waiting\n"
            "langtool: dump: " +
                name +
                ": cannot be opened as a file (missing, unreadable or a directory)\n"
                "langtool: dump: b.sln: a read failed before its end, so it was not taken in part\n");
}

TEST_F(Diag, UsageErrorsComeWithTheCommandsUsageLine) {
  // The operands carry CR LF as standard output wants it; on the way to standard error each CR is
  // dropped and each LF ends a line.
  diag_start("po", "export REF [-o FILE]\r\n       langtool po import FILE.po REF");
  EXPECT_EQ(err_of([] { diag_usage("unknown option %s", "--frob"); }),
            "langtool: po: unknown option --frob\n"
            "Usage: langtool po export REF [-o FILE]\n"
            "       langtool po import FILE.po REF\n"
            "Try \"langtool po --help\" for more.\n");
  diag_start(nullptr, nullptr);
  EXPECT_EQ(err_of([] { diag_usage("unknown command \"%s\"", "frob"); }),
            "langtool: unknown command \"frob\"\n"
            "Try \"langtool --help\" for the commands.\n");
}

TEST_F(Diag, HeldFindingsGoToTheCallerSortedAndNotToTheTerminal) {
  // Hold decides only what a full store does. With two findings, nothing is printed here because
  // nothing calls diag_flush.
  diag_hold(true);
  const std::string out = err_of([] {
    diag_finding({"de.lxt", 30}, DiagSeverity::kWarning, "later");
    diag_finding({"de.lxt", 7}, DiagSeverity::kError, "earlier");
  });
  EXPECT_EQ(out, "");
  // The span looks into the store itself, which is sorted in place, so it must be read before
  // diag_clear and further findings reuse those entries.
  const std::span<const DiagFinding> got = diag_sorted();
  // Stops the test on a wrong size, before the indexing below could go past the end.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].where.line, 7u);
  EXPECT_STREQ(got[0].text, "earlier");
  EXPECT_EQ(got[0].severity, DiagSeverity::kError);
  EXPECT_STREQ(got[1].text, "later");
  diag_clear();
  EXPECT_TRUE(diag_sorted().empty());
}

TEST_F(Diag, AFullStoreIsFlushedWhenPrintingAndCountsWhatItDropsWhenHeld) {
  const std::string out = err_of([] {
    for (size_t i = 0; i <= kDiagFindings; ++i)
      diag_finding({"a.lxt", static_cast<uint32_t>(kDiagFindings - i)}, DiagSeverity::kWarning, "w");
    diag_flush();
  });
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, kDiagFindings + 1) << "none lost";
  EXPECT_EQ(out.substr(0, 16), "a.lxt:1: warning") << "the full store, sorted, went out first";

  // Clears the counts of the first half, which the exact totals below depend on.
  diag_reset();
  diag_hold(true);
  EXPECT_EQ(err_of([] {
              for (size_t i = 0; i < kDiagFindings + 3; ++i)
                diag_finding({"a.lxt", 1}, DiagSeverity::kError, "e");
            }),
            "");
  EXPECT_EQ(diag_sorted().size(), kDiagFindings);
  // Of 8195 findings the first 8192 are kept and the last 3 dropped.
  EXPECT_EQ(g_diag.dropped, 3u);
  // The severity is counted before the store is checked for room, so dropped findings are
  // included.
  EXPECT_EQ(g_diag.errors, kDiagFindings + 3) << "the count of the run stays true";
}

}  // namespace
