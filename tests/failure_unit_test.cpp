// Failures in process, made on purpose through the platform seam: a read that
// fails is told from the end of a file by the platform and the file table,
// and every program that reads stops on it and says so; a short header is
// never followed by a table at the wrong offset; a source that cannot be
// rewound stops the compile before it makes a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "command.h"
#include "compare.h"
#include "driver.h"
#include "file_table.h"
#include "lister.h"
#include "os.h"
#include "pool.h"
#include "reset.h"
#include "support.h"
#include "table_file.h"
#include "token.h"

namespace {

constexpr uint32_t kWorkArea = 65533;
alignas(kPoolAlign) std::array<uint8_t, kWorkArea + file_table_pool_bytes(2)> g_memory;

const std::string kSource = "SM1 one\r\nSM2 two\r\nCM1 uno\r\nNM3 tres\r\n";
const std::string kGiveUpOnRead = "OOPS -- Read error!\r\nI give up!\r\n";

// A compile's inputs: the accepted vorn.sys and english.lxt.
void put_inputs(const support::Sandbox& dir) {
  dir.put_system_file();
  dir.write("english.lxt", kSource);
}

// An older pair of tables that a failed compile must leave as it was.
void put_older_pair(const support::Sandbox& dir) {
  dir.write("ENGLISH.SLN", "older S");
  dir.write("ENGLISH.CLN", "older C");
}

class Failures : public testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    pool_init(g_memory);
  }
  void TearDown() override { lib_reset(); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  support::TempDir dir_;
};

// ---- The compiler -------------------------------------------------------------------

struct Compile {
  int status = -1;
  std::string console;
};

Compile compile_in(const std::string& dir) {
  char previous[4096];
  EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  const char* argv[] = {"langcomp", "english", nullptr};
  Compile c;
  testing::internal::CaptureStdout();
  c.status = langcomp_main(2, argv);
  c.console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(chdir(previous), 0);
  return c;
}

// The bytes the whole run reads, in order: vorn.sys (2), the source for the S
// pass, the SLN's read-back and, once sealed, the SLN read whole again, the
// source again for the C pass, the CLN's.
// A failure in each gives up its pass; one past them all changes nothing.
TEST_F(Failures, AReadErrorGivesUpThePassThatMetIt) {
  support::Sandbox normal;
  put_inputs(normal);
  const Compile whole = compile_in(normal.path());
  ASSERT_EQ(whole.status, kRunCompiled);
  const std::string sln = support::read_file(normal.file("ENGLISH.SLN"));
  const int32_t source = static_cast<int32_t>(kSource.size());
  const int32_t sln_back = static_cast<int32_t>(sln.size()) - 2;
  struct Row {
    const char* name;
    int32_t at;
    bool s_sealed;      // the S pass sealed its table before the C pass met the error
    const char* cause;  // the first line on standard error
  } const rows[] = {
      {"the source's first byte in the S pass", 2, false,
       "langcomp: cannot read \"ENGLISH.LXT\": Input/output error (the last line read was line 0)"},
      {"inside a line of the S pass", 2 + 12, false,
       "langcomp: cannot read \"ENGLISH.LXT\": Input/output error (the last line read was line 1)"},
      {"the SLN's read-back", 2 + source + 100, false,
       "langcomp: cannot read back \"ENGLISH.SLN\": Input/output error"},
      {"the source in the C pass", 2 + source + sln_back + sln_back + 2 + 20, true,
       "langcomp: cannot read \"ENGLISH.LXT\": Input/output error (the last line read was line 1)"},
      {"the CLN's read-back", 2 + 2 * source + 2 * sln_back + 2 + 50, true,
       "langcomp: cannot read back \"ENGLISH.CLN\": Input/output error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lib_reset();
    pool_init(g_memory);
    support::Sandbox dir;
    put_inputs(dir);
    put_older_pair(dir);
    g_os_seam.read_error_at = row.at;
    testing::internal::CaptureStderr();
    const Compile c = compile_in(dir.path());
    const std::string err = testing::internal::GetCapturedStderr();
    g_os_seam.read_error_at = -1;
    EXPECT_EQ(err,
              std::string(row.cause) + "\nlangcomp: the previous ENGLISH.SLN and ENGLISH.CLN were kept\n");
    EXPECT_EQ(c.status, kRunGaveUp);
    EXPECT_NE(c.console.find(kGiveUpOnRead), std::string::npos) << c.console;
    EXPECT_EQ(c.console.find("Disk full"), std::string::npos);
    EXPECT_EQ(c.console.find("Creating output file: \"ENGLISH.CLN\"") != std::string::npos, row.s_sealed);
    const std::string log = support::read_file(dir.file("ENGLISH.LOG"));
    EXPECT_NE(log.find(kGiveUpOnRead), std::string::npos) << log;
    // Neither table is replaced, not even the S table that was sealed, and
    // no scratch file is left beside them.
    EXPECT_EQ(support::read_file(dir.file("ENGLISH.SLN")), "older S");
    EXPECT_EQ(support::read_file(dir.file("ENGLISH.CLN")), "older C");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5);
  }
}

// Putting the sealed pair in place can fail too: a table the disk did not
// take, a rename refused at the first table or at the second. The older pair
// stays unless the first rename was made; then standard error says which
// table is new. The run's status tells a failure in each case.
TEST_F(Failures, APairThatCannotBePutInPlaceIsReported) {
  enum class After { kOlder, kMixed, kNew };
  struct Row {
    const char* name;
    int32_t syncs_left;
    int32_t renames_left;
    After after;
    const char* err;           // standard error
    bool fail_verify = false;  // the second read of the sealed S table fails
  } const rows[] = {
      {"the sealed S table reads back otherwise", -1, -1, After::kOlder,
       "langcomp: cannot write \"ENGLISH.SLN\" to the disk: it reads back otherwise than it was written\n"
       "langcomp: the previous ENGLISH.SLN and ENGLISH.CLN were kept\n",
       true},
      {"the disk did not take the S table", 0, -1, After::kOlder,
       "langcomp: cannot write \"ENGLISH.SLN\" to the disk: Input/output error\n"
       "langcomp: the previous ENGLISH.SLN and ENGLISH.CLN were kept\n"},
      {"the disk did not take the C table", 1, -1, After::kOlder,
       "langcomp: cannot write \"ENGLISH.CLN\" to the disk: Input/output error\n"
       "langcomp: the previous ENGLISH.SLN and ENGLISH.CLN were kept\n"},
      {"the first rename fails", -1, 0, After::kOlder,
       "langcomp: cannot put \"ENGLISH.SLN\" in place: Input/output error\n"
       "langcomp: the previous ENGLISH.SLN and ENGLISH.CLN were kept\n"},
      {"the second rename fails", -1, 1, After::kMixed,
       "langcomp: cannot put \"ENGLISH.CLN\" in place: Input/output error\n"
       "langcomp: ENGLISH.SLN is new but ENGLISH.CLN is the previous one; the two disagree until a compile "
       "succeeds\n"},
      {"the directory is not written to the disk", 2, -1, After::kNew,
       "langcomp: the directory of \"ENGLISH.SLN\" could not be written to the disk: Input/output error\n"},
  };
  support::Sandbox normal;
  put_inputs(normal);
  const Compile whole = compile_in(normal.path());
  ASSERT_EQ(whole.status, kRunCompiled);
  const std::string new_sln = support::read_file(normal.file("ENGLISH.SLN"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lib_reset();
    pool_init(g_memory);
    support::Sandbox dir;
    put_inputs(dir);
    put_older_pair(dir);
    g_os_seam.syncs_left = row.syncs_left;
    // vorn.sys, the source, the S table's read-back, then 10 bytes into its second read
    if (row.fail_verify)
      g_os_seam.read_error_at = static_cast<int32_t>(2 + kSource.size() + new_sln.size() - 2 + 10);
    g_os_seam.renames_left = row.renames_left;
    testing::internal::CaptureStderr();
    const Compile c = compile_in(dir.path());
    const std::string err = testing::internal::GetCapturedStderr();
    os_seam_reset();
    // The tables are in place, if not surely on the disk: the run compiled.
    EXPECT_EQ(c.status, row.after == After::kNew ? kRunCompiled : kRunFatal);
    EXPECT_EQ(c.console, whole.console);  // the console and the log as for a run that succeeds
    EXPECT_EQ(err, row.err);
    EXPECT_EQ(support::read_file(dir.file("ENGLISH.SLN")), row.after == After::kOlder ? "older S" : new_sln);
    EXPECT_EQ(support::read_file(dir.file("ENGLISH.CLN")) == "older C", row.after != After::kNew);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5);  // no scratch, no lock
  }
}

// The stops end the process: each is watched in a child of its own, and the
// directory shows that the run made no file.
TEST_F(Failures, AnUnreadableSystemFileOrAnUnrewindableSourceStopsTheRun) {
  struct Row {
    const char* name;
    int32_t read_error_at;
    bool refuse_seek;
    const char* cause;  // on standard error, as a pattern
  } const rows[] = {
      {"vorn.sys cannot be read", 1, false, "^langcomp: cannot read \"vorn.sys\": Input/output error\n$"},
      {"the source cannot be moved back", -1, true,
       "^langcomp: \"ENGLISH.LXT\" cannot be read twice from its start: Illegal seek\n$"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::Sandbox dir;
    put_inputs(dir);
    EXPECT_EXIT(
        {
          g_os_seam.read_error_at = row.read_error_at;
          g_os_seam.refuse_seek = row.refuse_seek;
          (void)compile_in(dir.path());
        },
        testing::ExitedWithCode(kRunFatal), row.cause);
    EXPECT_FALSE(support::file_exists(dir.file("ENGLISH.LOG")));
    EXPECT_FALSE(support::file_exists(dir.file("ENGLISH.SLN")));
  }
}

// A header that went out short is never followed by the table: the table
// would stand at the wrong offset, and a disk with room again would take it.
TEST_F(Failures, NoTableIsWrittenBehindAShortHeader) {
  ASSERT_NE(file_table_init(2), 0u);
  alignas(8) static std::array<uint8_t, kOffsetAreaBytes + 64> area_bytes;
  area_bytes.fill(0);
  const WorkArea area{area_bytes.data(), 64};
  std::memcpy(work_strings(area), "abc", 4);
  const std::string base = path("T");
  TableFile file;
  testing::internal::CaptureStdout();
  g_os_seam.write_budget = 100;
  ASSERT_TRUE(table_file_create(file, base.c_str(), ".SLN", "test"));
  g_os_seam.write_budget = -1;  // room again
  EXPECT_FALSE(table_file_write(file, area, 0, 4));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("OOPS -- Disk full!\r\nI give up!\r\n"), std::string::npos) << out;
  EXPECT_EQ(support::read_file(file.scratch.data()).size(), 100u);
  table_file_discard(file);
  EXPECT_FALSE(support::file_exists(base + ".SLN"));
}

// ---- The lister and the companion tool ------------------------------------------

TEST_F(Failures, TheListerShowsWhatItListedAndSaysTheRestIsMissing) {
  const std::string text = "/**/int first(void)\r\n{\r\n}\r\nint second(void)\r\n{\r\n}\r\n";
  support::write_file(path("prog.c"), text);
  const std::string name = path("prog.c");
  char* argv[] = {const_cast<char*>("siglist"), const_cast<char*>(name.c_str()), nullptr};
  for (const int32_t at : {0, 10, 40, static_cast<int32_t>(text.size()) - 1}) {
    SCOPED_TRACE(at);
    lib_reset();
    pool_init(g_memory);
    g_os_seam.read_error_at = at;
    testing::internal::CaptureStdout();
    const int status = siglist_main(2, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, kListerReadFailed);
    // What the rules list from the bytes before the failure, without the
    // warnings: the balance of a file read in part is not shown.
    const std::string model = support::model_listing(text.substr(0, static_cast<size_t>(at)));
    const size_t warnings = model.find("\r\n\r\nUnbalanced");
    const std::string listed = model.substr(0, warnings == std::string::npos ? model.size() - 4 : warnings);
    EXPECT_EQ(out, listed + kListerBreak + kListerReadError);
  }
}

TEST_F(Failures, CompareRefusesASourceItCouldNotReadToItsEnd) {
  ASSERT_NE(file_table_init(1), 0u);
  support::write_file(path("a.lxt"), kSource);
  support::write_file(path("b.lxt"), kSource);
  for (const int32_t at : {0, 20, static_cast<int32_t>(kSource.size()) + 20}) {
    SCOPED_TRACE(at);
    g_os_seam.read_error_at = at;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = compare_main(path("a.lxt").c_str(), path("b.lxt").c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    g_os_seam.read_error_at = -1;
    const std::string failed = at < static_cast<int32_t>(kSource.size()) ? path("a.lxt") : path("b.lxt");
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "langtool: " + failed + ": a read failed before its end, so it was not taken in part\n");
  }
}

}  // namespace
