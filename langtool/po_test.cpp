// Unit tests of the PO bridge's parts: the code page conversion through
// iconv, the line reader that numbers file lines, and the line of an entry
// read from libgettextpo's record.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charset.h"
#include "file_table.h"
#include "output.h"
#include "po_export.h"
#include "po_import.h"
#include "po_lib.h"
#include "po_write.h"
#include "pool.h"
#include "reset.h"
#include "source.h"
#include "support.h"
#include "token.h"

namespace {

// The environment variable set (or, with nullptr, taken away) for the
// library to read.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
  (void)_putenv_s(name, value != nullptr ? value : "");  // an empty value takes it away there
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

struct ToUtf8Case {
  const char* charset;
  std::string bytes;
  ConvertFault fault;
  std::string utf8;  // what was converted (up to the fault)
  uint32_t at = 0;
};

TEST(Charset, CodePageToUtf8) {
  const ToUtf8Case cases[] = {
      {.charset = "CP437",
       .bytes = "a\x84\x01\x7F\xDB",
       .fault = ConvertFault::kNone,
       .utf8 = "a\xC3\xA4\x01\x7F\xE2\x96\x88"},
      {.charset = "CP850", .bytes = "\xD5", .fault = ConvertFault::kNone, .utf8 = "\xC4\xB1"},
      {.charset = "CP1252", .bytes = "ok\x81", .fault = ConvertFault::kUnmapped, .utf8 = "ok", .at = 2},
      // glibc leaves these unmapped too, where Windows' own table maps them.
      {.charset = "CP1252", .bytes = "\x8D", .fault = ConvertFault::kUnmapped, .utf8 = "", .at = 0},
      {.charset = "CP1252", .bytes = "\x8F", .fault = ConvertFault::kUnmapped, .utf8 = "", .at = 0},
      {.charset = "CP1252", .bytes = "\x90", .fault = ConvertFault::kUnmapped, .utf8 = "", .at = 0},
      {.charset = "CP1252", .bytes = "\x9D", .fault = ConvertFault::kUnmapped, .utf8 = "", .at = 0},
      {.charset = "CP1252", .bytes = "\x80", .fault = ConvertFault::kNone, .utf8 = "\xE2\x82\xAC"},
      // PO strings cannot hold U+0004: EOT stands there as its control picture.
      {.charset = "CP437",
       .bytes = "a\x04\x04"
                "b",
       .fault = ConvertFault::kNone,
       .utf8 = "a\xE2\x90\x84\xE2\x90\x84"
               "b"},
  };
  for (const ToUtf8Case& c : cases) {
    SCOPED_TRACE(c.charset + (" " + c.bytes));
    Charset cs;
    ASSERT_EQ(charset_open(cs, c.charset), CharsetOpen::kOk);
    std::array<char, 64> out{};
    const Conversion r = charset_to_utf8(cs, c.bytes.c_str(), out);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(std::string(out.data()), c.utf8);
    if (c.fault != ConvertFault::kNone) {
      EXPECT_EQ(r.at, c.at);
    } else {
      EXPECT_EQ(r.length, c.utf8.size());
    }
    charset_close(cs);
  }
}

struct FromUtf8Case {
  std::string utf8;
  ConvertFault fault;
  std::string bytes;
  uint32_t character = 0;
};

TEST(Charset, Utf8ToCodePage) {
  const FromUtf8Case cases[] = {
      {.utf8 = "\xC3\xA4x", .fault = ConvertFault::kNone, .bytes = "\x84x"},
      {.utf8 = "\xE2\x90\x84z\xE2\x90\x84", .fault = ConvertFault::kNone, .bytes = "\x04z\x04"},
      {.utf8 = "1 \xE2\x82\xAC", .fault = ConvertFault::kUnmapped, .bytes = "1 ", .character = 0x20AC},
      {.utf8 = "\xF0\x9F\x98\x80", .fault = ConvertFault::kUnmapped, .bytes = "", .character = 0x1F600},
      {.utf8 = "a\xFF", .fault = ConvertFault::kBadUtf8, .bytes = "a"},
      {.utf8 = "a\xC3", .fault = ConvertFault::kBadUtf8, .bytes = "a"},    // cut sequence
      {.utf8 = "\xC0\xAF", .fault = ConvertFault::kBadUtf8, .bytes = ""},  // overlong
      {.utf8 = std::string(40, 'q'), .fault = ConvertFault::kTooLong, .bytes = std::string(31, 'q')},
  };
  Charset cs;
  ASSERT_EQ(charset_open(cs, "CP437"), CharsetOpen::kOk);
  for (const FromUtf8Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::array<char, 32> out{};
    const Conversion r = charset_from_utf8(cs, c.utf8.c_str(), out);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(std::string(out.data()), c.bytes);
    EXPECT_EQ(r.character, c.character);
  }
  charset_close(cs);
}

TEST(Charset, RefusesUnknownAndNonAsciiPages) {
  Charset cs;
  EXPECT_EQ(charset_open(cs, "NO-SUCH-PAGE"), CharsetOpen::kUnknown);
  EXPECT_EQ(charset_open(cs, "UTF-16"), CharsetOpen::kNotAscii);
  EXPECT_EQ(charset_open(cs, "EBCDIC-US"), CharsetOpen::kNotAscii);
  EXPECT_EQ(charset_open(cs, "CP850//TRANSLIT"), CharsetOpen::kSuffix);
  EXPECT_EQ(cs.to_utf8, nullptr);
  EXPECT_EQ(charset_open(cs, "cp437"), CharsetOpen::kOk);
  charset_close(cs);
}

class NumberedLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    pool_init(memory_);
    ASSERT_NE(file_table_init(1), 0u);
  }
  alignas(kPoolAlign) std::array<uint8_t, file_table_pool_bytes(1)> memory_{};
};

// Pieces of a line longer than the reader takes share its number; the empty
// rest of a line of exactly 255 characters is a piece too.
TEST_F(NumberedLinesTest, PiecesShareTheirFileLine) {
  support::TempDir dir;
  const std::string path = dir.file("a.lxt");
  support::write_file(path, "one\r\n\r\n" + std::string(300, 'x') + "\r\n" + std::string(255, 'y') +
                                "\r\n; c\r\n" + std::string(254, 'z') + "\nlast");
  NumberedLines lines{.slot = file_open(path.c_str(), 0)};
  ASSERT_NE(lines.slot, kNoSlot);
  struct Piece {
    uint32_t number;
    bool continued;
    size_t length;
  };
  const Piece want[] = {{1, false, 3}, {2, false, 0}, {3, false, 255}, {3, true, 45}, {4, false, 255},
                        {4, true, 0},  {5, false, 3}, {6, false, 254}, {7, false, 4}};
  std::array<char, kLineBytes> line{};
  for (const Piece& p : want) {
    SCOPED_TRACE(p.number);
    ASSERT_EQ(read_numbered_line(lines, line), 1);
    EXPECT_EQ(lines.number, p.number);
    EXPECT_EQ(lines.continued, p.continued);
    EXPECT_EQ(std::strlen(line.data()), p.length);
  }
  EXPECT_EQ(read_numbered_line(lines, line), 0);
  (void)file_close(lines.slot);
}

TEST(SourceLineKind, BlankCommentAndString) {
  set_delimiters(kSourceDelimiters);
  EXPECT_EQ(source_line_kind(""), SourceLineKind::kBlank);
  EXPECT_EQ(source_line_kind(" ,\t"), SourceLineKind::kBlank);
  EXPECT_EQ(source_line_kind("  ; note"), SourceLineKind::kComment);
  EXPECT_EQ(source_line_kind("XM1 x"), SourceLineKind::kString);
  EXPECT_EQ(source_line_kind(",SM1 x"), SourceLineKind::kString);
}

// The line the library's record holds for each entry: the msgstr keyword's.
TEST(PoLib, LineOfEachEntryAndErrorsKept) {
  support::TempDir dir;
  const std::string path = dir.file("a.po");
  support::write_file(path,
                      "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                      "msgctxt \"SM1\"\nmsgid \"a\"\nmsgstr \"b\"\n\n#, fuzzy\nmsgctxt \"SM2\"\nmsgid \"c\"\n"
                      "msgstr \"\"\n\"d\"\n");
  po_lib_reset();
  po_file_t file = po_file_read(path.c_str(), po_lib_handler());
  ASSERT_NE(file, nullptr);
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  std::string lines;
  while (po_message_t m = po_next_message(it)) lines += std::to_string(po_lib_line(m)) + " ";
  po_message_iterator_free(it);
  po_file_free(file);
  EXPECT_EQ(lines, "2 7 12 ");
  EXPECT_EQ(g_po_lib.errors, 0u);

  support::write_file(path, "msgid \"a\nmsgstr \"b\"\nfoo\n");
  po_lib_reset();
  file = po_file_read(path.c_str(), po_lib_handler());
  ASSERT_NE(file, nullptr);
  po_file_free(file);
  EXPECT_GE(g_po_lib.errors, 2u);
  ASSERT_GE(g_po_lib.kept_count, 1u);
  EXPECT_TRUE(g_po_lib.kept[0].error);
  EXPECT_EQ(g_po_lib.kept[0].line, 2u);  // the library names the line where the string ran out
  EXPECT_STREQ(g_po_lib.kept[0].text.data(), "end-of-line within string");
}

// Past the records kept, problems are only counted.
TEST(PoLib, ManyErrorsAreCountedNotKept) {
  support::TempDir dir;
  const std::string path = dir.file("a.po");
  std::string junk;
  for (int i = 0; i < 50; ++i) junk += "bogus" + std::to_string(i) + "\n";
  support::write_file(path, junk);
  po_lib_reset();
  po_file_t file = po_file_read(path.c_str(), po_lib_handler());
  ASSERT_NE(file, nullptr);
  po_file_free(file);
  EXPECT_EQ(g_po_lib.kept_count, kPoReportsKept);
  EXPECT_GT(g_po_lib.errors, kPoReportsKept);
}

// A PO file of one entry whose msgid is the given bytes.
po_file_t one_entry(const char* msgid) {
  po_file_t file = po_file_create();
  po_message_iterator_t at = po_message_iterator(file, nullptr);
  po_message_t header = po_message_create();
  po_message_set_msgid(header, "");
  po_message_set_msgstr(header, "Content-Type: text/plain; charset=UTF-8\n");
  po_message_insert(at, header);
  po_message_t entry = po_message_create();
  po_message_set_msgctxt(entry, "SM001");
  po_message_set_msgid(entry, msgid);
  po_message_set_msgstr(entry, "");
  po_message_insert(at, entry);
  po_message_iterator_free(at);
  return file;
}

// The library's writer reports a string that is not UTF-8 as an error (with
// its boundary search on) and writes on: that error fails the write, and the
// output stays as it was.
TEST(PoWrite, AnErrorOfTheLibrarysWriterFailsTheWrite) {
  set_env("OLD_PO_FILE_OUTPUT", nullptr);
  support::TempDir dir;
  const std::string path = dir.file("out.po");
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good ? "well-formed" : "not UTF-8");
#ifdef _WIN32
    // Built without iconv, the library's writer looks for no character
    // boundaries, so bytes that are not UTF-8 are no error of its there
    // (langtool hands it UTF-8 only, from its own conversions).
    if (!good) GTEST_SKIP() << "libgettextpo without iconv does not check the UTF-8 it writes";
#endif
    support::write_file(path, "old");
    po_file_t file = one_entry(good ? "Yes" : "\xFF\xFE");
    Output out;
    ASSERT_EQ(output_prepare(out, path.c_str(), {}), 0);
    ASSERT_TRUE(output_open(out));
    const bool written = po_write(file, out);
    os_seam_reset();
    EXPECT_EQ(written, good);
    if (written) {
      EXPECT_TRUE(output_commit(out));
    } else {
      output_discard(out);
    }
    po_file_free(file);
    const std::string now = support::read_file(path);
    EXPECT_EQ(now.find("msgctxt \"SM001\"\nmsgid \"Yes\"\n") != std::string::npos, good) << now;
    EXPECT_EQ(now == "old", !good);
  }
  po_lib_reset();
}

// A read of the pipe that fails (the seam fails the reads of the one
// handle that reaches its point: the pipe's) fails the write; the library
// is not left waiting on a full pipe.
TEST(PoWrite, AFailedReadOfThePipeFailsTheWrite) {
  support::TempDir dir;
  const std::string path = dir.file("out.po");
  support::write_file(path, "old");
  po_file_t file = one_entry("Yes");
  Output out;
  ASSERT_EQ(output_prepare(out, path.c_str(), {}), 0);
  ASSERT_TRUE(output_open(out));
  g_os_seam.read_error_at = 20;
  EXPECT_FALSE(po_write(file, out));
  os_seam_reset();
  output_discard(out);
  po_file_free(file);
  EXPECT_EQ(support::read_file(path), "old");
  po_lib_reset();
}

// A fatal error of the library ends the process from the handler, with the
// report and status 1, and removes the scratch file of the output being
// written; it never returns into the library, which would go on with a
// file it could not open.
TEST(PoLibDeathTest, AFatalErrorEndsTheCommandAndRemovesTheScratchFile) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child is a fork: it removes this scratch file
  support::TempDir dir;
  const std::string path = dir.file("out.po");
  Output out;
  ASSERT_EQ(output_prepare(out, path.c_str(), {}), 0);
  ASSERT_TRUE(output_open(out));
  const std::string scratch = output_scratch(out);
  ASSERT_TRUE(support::file_exists(scratch));
  po_file_t file = one_entry("Yes");
  const std::string nowhere = dir.file("no/such/dir/x.po");
  EXPECT_EXIT(
      {
        po_lib_reset();
        g_po_lib.file = "out.po";
        g_po_lib.output = &out;
        (void)po_file_write(file, nowhere.c_str(), po_lib_handler());
        std::exit(7);  // not reached when the handler ends the process
      },
      ::testing::ExitedWithCode(1), "out.po: libgettextpo gave up; nothing is written");
#ifndef _WIN32  // there the child is a new run of the test, with a scratch file of its own
  EXPECT_FALSE(support::file_exists(scratch));
#endif
  output_discard(out);
  po_file_free(file);
}

class PoImportRun : public NumberedLinesTest {};

// The close of the file import wrote is checked: one the platform refuses
// (as a file system that lost a delayed write does) fails the import.
TEST_F(PoImportRun, ARefusedCloseOfTheOutputFailsTheImport) {
  support::TempDir dir;
  const std::string po = dir.file("in.po");
  const std::string ref = dir.file("ref.lxt");
  const std::string out = dir.file("OUT.LXT");
  support::write_file(
      po,
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgctxt \"SM001\"\n"
      "msgid \"one\"\nmsgstr \"eins\"\n");
  support::write_file(ref, "SM001 one\r\n");
  const PoImportJob job{
      .po_file = po.c_str(), .reference = ref.c_str(), .output = out.c_str(), .charset = "CP437"};
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "close refused" : "close as usual");
    support::write_file(out, "old");
    g_os_seam.refuse_close = refuse;
    const int status = po_import(job);
    os_seam_reset();
    EXPECT_EQ(status, refuse ? 4 : 0);
    EXPECT_EQ(support::read_file(out), refuse ? "old" : "SM001 \"eins\"\r\n");
  }
}

// A Ctrl-Z (0x1A) in a string goes out as the library's \032 and comes
// back, and one that stands raw in a PO file is read as a byte like any
// other: a reader in the C runtime's text mode would end the file there
// (Windows), losing the rest of the string and every entry after it.
TEST_F(PoImportRun, ACtrlZInAStringSurvivesExportAndImport) {
  support::TempDir dir;
  const std::string ref = dir.file("ref.lxt");
  const std::string de = dir.file("de.lxt");
  const std::string po = dir.file("de.po");
  const std::string out = dir.file("OUT.LXT");
  support::write_file(ref, "SM001 \"a\\032b\"\r\nSM002 \"two\"\r\n");
  support::write_file(de, "SM001 \"x\\032y\"\r\nSM002 \"zwei\"\r\n");
  const PoExportJob out_job{
      .reference = ref.c_str(), .translation = de.c_str(), .output = po.c_str(), .charset = "CP437"};
  ASSERT_EQ(po_export(out_job), 0);
  const std::string exported = support::read_file(po);
  EXPECT_NE(exported.find("msgctxt \"SM001\"\nmsgid \"a\\032b\"\nmsgstr \"x\\032y\"\n"), std::string::npos)
      << exported;
  EXPECT_NE(exported.find("msgctxt \"SM002\"\nmsgid \"two\"\nmsgstr \"zwei\"\n"), std::string::npos);
  const PoImportJob in_job{
      .po_file = po.c_str(), .reference = ref.c_str(), .output = out.c_str(), .charset = "CP437"};
  ASSERT_EQ(po_import(in_job), 0);
  EXPECT_EQ(support::read_file(out), "SM001 \"x\\32y\"\r\nSM002 \"zwei\"\r\n");

  support::write_file(
      po,
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgctxt \"SM001\"\n"
      "msgid \"a\\032b\"\nmsgstr \"p\x1Aq\"\n\nmsgctxt \"SM002\"\nmsgid \"two\"\nmsgstr \"deux\"\n");
  ASSERT_EQ(po_import(in_job), 0);
  EXPECT_EQ(support::read_file(out), "SM001 \"p\\32q\"\r\nSM002 \"deux\"\r\n");
}

// The reader's switch is set for a UTF-8 file only for that read, and a
// value the user set is left as it is.
TEST_F(PoImportRun, TheReadersSwitchIsLeftAsItWas) {
  support::TempDir dir;
  const std::string po = dir.file("in.po");
  const std::string ref = dir.file("ref.lxt");
  const std::string out = dir.file("OUT.LXT");
  support::write_file(po, "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n");
  support::write_file(ref, "SM001 one\r\n");
  const PoImportJob job{
      .po_file = po.c_str(), .reference = ref.c_str(), .output = out.c_str(), .charset = "CP437"};
  for (const char* before : {static_cast<const char*>(nullptr), "mine"}) {
    SCOPED_TRACE(before != nullptr ? before : "unset");
    set_env("OLD_PO_FILE_INPUT", before);
    EXPECT_EQ(po_import(job), 0);
    const char* after = std::getenv("OLD_PO_FILE_INPUT");
    EXPECT_EQ(after == nullptr ? std::string("unset") : std::string(after),
              before != nullptr ? before : "unset");
  }
  set_env("OLD_PO_FILE_INPUT", nullptr);
}

}  // namespace
