#include "table_file.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "crc.h"
#include "file_table.h"
#include "format.h"
#include "os.h"
#include "pool.h"
#include "reset.h"
#include "support.h"
#include "token.h"

namespace {

constexpr uint16_t kCapacity = 4000;
const std::string kDiskFull = "OOPS -- Disk full!\r\nI give up!\r\n";

uint16_t le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// What a reader of the file expects, built from the layout alone.
std::string expected_header(const std::string& identity) { return support::table_header(identity); }

std::string expected_body(const std::vector<uint16_t>& positions, const std::string& block) {
  return support::table_body(std::vector<uint32_t>(positions.begin(), positions.end()), block);
}

std::string with_trailer(const std::string& bytes) { return support::table_sealed(bytes); }

bool is_symlink(const std::string& name) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  return std::filesystem::is_symlink(name);
#endif
}

// A symbolic link `link` to `target` (relative to the link's folder); false
// where the system cannot make one (the C++ library on Windows has none, so
// the system's call is used there).
bool make_symlink(const std::string& target, const std::string& link) {
#ifdef _WIN32
  std::string system_target = target;
  for (char& c : system_target) c = c == '/' ? '\\' : c;
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // Wine answers that it made the link, but none appears: the link is looked for.
  return CreateSymbolicLinkA(link.c_str(), system_target.c_str(), kUnprivileged) != 0 && is_symlink(link);
#else
  std::error_code failed;
  std::filesystem::create_symlink(target, link, failed);
  return !failed;
#endif
}

class TableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_reset();
    pool_init(pool_);
    ASSERT_NE(file_table_init(2), 0u);
    area_.base = work_.data();
    area_.capacity = kCapacity;
    base_ = dir_.file("ENGLISH");
  }

  // Fills the work area as a pass leaves it: positions in entries 0..H, the block behind.
  void load(const std::vector<uint16_t>& positions, const std::string& block) {
    for (size_t id = 0; id < positions.size(); ++id) work_entries(area_)[id] = positions[id];
    std::memcpy(work_strings(area_), block.data(), block.size());
  }

  // Create, write, finish, then put the file in place when it was sealed or
  // discard it; true when it was sealed. Console output lands in out_, what
  // the scratch file held in written_.
  bool make(uint16_t highest, uint16_t size, const char* identity = "Vorn Tools test") {
    testing::internal::CaptureStdout();
    bool ok = false;
    TableFile table;
    if (table_file_create(table, base_.c_str(), ".SLN", identity)) {
      ok = table_file_write(table, area_, highest, size);
      if (ok) ok = table_file_finish(table, std::span<uint8_t>(work_strings(area_), area_.capacity));
    }
    out_ = testing::internal::GetCapturedStdout();
    written_ = support::read_file(table.scratch.data());
    if (ok) {
      EXPECT_TRUE(table.on_disk);
      EXPECT_TRUE(table_file_keep(table));
    } else {
      table_file_discard(table);
    }
    return ok;
  }

  std::string file() const { return support::read_file(base_ + ".SLN"); }
  // What the directory holds besides the table: a scratch file left behind.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (entry.path().filename() != "ENGLISH.SLN") names.push_back(entry.path().filename().string());
    return names;
  }

  support::TempDir dir_;
  alignas(8) std::array<uint8_t, 8192> pool_{};
  alignas(8) std::array<uint8_t, kOffsetAreaBytes + kCapacity> work_{};
  WorkArea area_;
  std::string base_;
  std::string out_;
  std::string written_;
};

TEST_F(TableFileTest, EmptyTableIs262Bytes) {
  ASSERT_TRUE(make(0, 0));
  const std::string bytes = file();
  ASSERT_EQ(bytes.size(), 262u);
  EXPECT_EQ(bytes.substr(0, 256), expected_header("Vorn Tools test"));
  EXPECT_EQ(bytes.substr(256, 4),
            std::string("\x04\x00\xFF\xFF", 4));  // the single entry leads to the trailer
  EXPECT_EQ(bytes, with_trailer(bytes.substr(0, 260)));
  EXPECT_EQ(support::crc16_xmodem(bytes), 0);
  EXPECT_EQ(out_, "\r\nCreating output file: \"" + base_ + ".SLN\"\r\n");
}

// Every entry leads to its string; IDs without one lead to the first string.
TEST_F(TableFileTest, EntriesLeadToTheirStrings) {
  const std::string block = std::string("zero\0one\0old three\0three\0", 26);
  const std::vector<uint16_t> positions{0, 5, 0, 19};  // ID 2 has no string; ID 3 was given twice
  load(positions, block);
  ASSERT_TRUE(make(3, static_cast<uint16_t>(block.size())));
  const std::string bytes = file();
  ASSERT_EQ(bytes.size(), 262u + 2 * 3 + block.size());
  EXPECT_EQ(bytes, with_trailer(expected_header("Vorn Tools test") + expected_body(positions, block)));
  const std::vector<std::string> strings{"zero", "one", "zero", "three"};
  for (size_t id = 0; id < strings.size(); ++id) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(bytes.c_str() + 256 + le16(bytes, 256 + 2 * id), strings[id].c_str());
  }
}

// The marker behind entry 999 is the first string's place in memory: it goes
// into the file, and the string still follows it whole.
TEST_F(TableFileTest, HighestId999KeepsTheFirstString) {
  std::vector<uint16_t> positions(1000, 0);
  positions[999] = 6;
  const std::string block("first\0last\0", 11);
  load(positions, block);
  ASSERT_TRUE(make(999, static_cast<uint16_t>(block.size())));
  const std::string bytes = file();
  ASSERT_EQ(bytes.size(), 262u + 2 * 999 + block.size());
  EXPECT_EQ(bytes.substr(256 + 2000, 2), "\xFF\xFF");
  EXPECT_EQ(bytes.substr(256 + 2002, block.size()), block);
  EXPECT_EQ(le16(bytes, 256), 2002);
  EXPECT_EQ(le16(bytes, 256 + 2 * 999), 2008);
  EXPECT_EQ(support::crc16_xmodem(bytes), 0);
}

TEST_F(TableFileTest, IdentityFieldIsCutOrZeroFilled) {
  const char* const identities[] = {"", "Vorn", "exactly 22 characters.",
                                    "a much longer identity than the field holds"};
  for (const char* identity : identities) {
    SCOPED_TRACE(identity);
    ASSERT_TRUE(make(0, 0, identity));
    const std::string bytes = file();
    EXPECT_EQ(bytes.substr(0, 256), expected_header(identity));
    EXPECT_EQ(bytes.substr(252, 4), std::string("\x01\x00\x00\x00", 4));
  }
}

// A read buffer smaller than the file: the CRC still covers every byte.
TEST_F(TableFileTest, LargeFileIsReadBackInChunks) {
  std::string block;
  std::vector<uint16_t> positions;
  for (int i = 0; i < 150; ++i) {
    positions.push_back(static_cast<uint16_t>(block.size()));
    block += std::string(250, static_cast<char>('A' + i % 26)) + '\0';
  }
  std::vector<uint8_t> big(kOffsetAreaBytes + 40000);
  area_ = WorkArea{big.data(), 40000};
  load(positions, block);
  testing::internal::CaptureStdout();
  TableFile table;
  ASSERT_TRUE(table_file_create(table, base_.c_str(), ".SLN", "t"));
  ASSERT_TRUE(table_file_write(table, area_, 149, static_cast<uint16_t>(block.size())));
  ASSERT_TRUE(table_file_finish(table, std::span<uint8_t>(work_strings(area_), 1000)));
  ASSERT_TRUE(table_file_keep(table));
  (void)testing::internal::GetCapturedStdout();
  const std::string bytes = file();
  ASSERT_GT(bytes.size(), 32767u);
  EXPECT_EQ(bytes, with_trailer(expected_header("t") + expected_body(positions, block)));
}

// The older file is replaced whole, by rename: a link to it keeps the old
// bytes, its mode stays (Windows keeps no mode), and nothing is left beside it.
TEST_F(TableFileTest, OlderFileIsReplaced) {
  support::write_file(base_ + ".SLN", std::string(5000, 'x'));
#ifndef _WIN32
  std::filesystem::permissions(base_ + ".SLN", std::filesystem::perms(0640));
#endif
  std::filesystem::create_hard_link(base_ + ".SLN", dir_.file("linked"));
  ASSERT_TRUE(make(0, 0));
  EXPECT_EQ(file().size(), 262u);
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(base_ + ".SLN").permissions(), std::filesystem::perms(0640));
#endif
  EXPECT_EQ(support::read_file(dir_.file("linked")), std::string(5000, 'x'));
  EXPECT_EQ(others(), std::vector<std::string>{"linked"});
}

// A symbolic link stays a link: what it leads to is replaced, in its own
// directory; a device is written straight through.
TEST_F(TableFileTest, ALinkStaysALinkAndADeviceIsWrittenThrough) {
  std::filesystem::create_directory(dir_.file("real"));
  support::write_file(dir_.file("real/TABLE"), "old");
#ifdef _WIN32
  if (!make_symlink("real/TABLE", base_ + ".SLN"))
    GTEST_SKIP() << "no symbolic link can be made here (Wine makes none)";
#else
  ASSERT_TRUE(make_symlink("real/TABLE", base_ + ".SLN"));
#endif
  ASSERT_TRUE(make(0, 0));
  EXPECT_TRUE(is_symlink(base_ + ".SLN"));
  EXPECT_EQ(support::read_file(dir_.file("real/TABLE")).size(), 262u);
  EXPECT_EQ(std::filesystem::directory_iterator(dir_.file("real"))->path().filename(), "TABLE");
  std::filesystem::remove(base_ + ".SLN");
  // A null device of our own (never the system's): it takes every byte and
  // reads back none, so the table is written and then found short.
#ifdef _WIN32
  GTEST_SKIP() << "no device nodes in a folder on Windows (NUL is os_test's case)";
#else
  if (mknod((base_ + ".SLN").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
  EXPECT_FALSE(make(0, 0));
  EXPECT_EQ(written_, "");
  EXPECT_TRUE(std::filesystem::is_character_file(base_ + ".SLN"));
  EXPECT_EQ(others(), (std::vector<std::string>{"real"}));
#endif
}

TEST_F(TableFileTest, FileThatCannotBeCreatedGivesNoSlot) {
  base_ = dir_.file("missing/ENGLISH");
  testing::internal::CaptureStdout();
  TableFile table;
  EXPECT_FALSE(table_file_create(table, base_.c_str(), ".CLN", "t"));
  EXPECT_EQ(table.slot, kNoSlot);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\nCreating output file: \"" + base_ + ".CLN\"\r\n");
}

// Every budget of accepted bytes: the file is either sealed and whole, or the
// run reported a full disk and the file carries no trailer that checks.
TEST_F(TableFileTest, ShortWritesAreReportedAtEveryByteCount) {
  const std::string older = "an older table";
  std::string block;
  std::vector<uint16_t> positions;
  for (int i = 0; i < 11; ++i) {
    positions.push_back(static_cast<uint16_t>(block.size()));
    block.append(60, static_cast<char>('a' + i));
    block.push_back('\0');
  }
  const std::string whole =
      with_trailer(expected_header("Vorn Tools test") + expected_body(positions, block));
  for (int32_t budget = 0; budget <= static_cast<int32_t>(whole.size()); ++budget) {
    SCOPED_TRACE(budget);
    load(positions, block);
    support::write_file(base_ + ".SLN", older);
    g_os_seam.write_budget = budget;
    testing::internal::CaptureStderr();
    const bool sealed = make(10, static_cast<uint16_t>(block.size()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, sealed ? "" : "langcomp: cannot write \"" + base_ + ".SLN\": No space left on device\n");
    EXPECT_EQ(others(), std::vector<std::string>{});
    if (budget == static_cast<int32_t>(whole.size())) {
      ASSERT_TRUE(sealed);
      EXPECT_EQ(file(), whole);
      EXPECT_EQ(out_.find("OOPS"), std::string::npos);
    } else {
      ASSERT_FALSE(sealed);
      EXPECT_EQ(written_, whole.substr(0, static_cast<size_t>(budget)));
      EXPECT_EQ(file(), older);
      EXPECT_EQ(out_.substr(out_.size() - kDiskFull.size()), kDiskFull);
      EXPECT_EQ(out_.find("OOPS"), out_.rfind("OOPS"));  // reported once
    }
  }
}

// Once sealed and on the disk, the file is read back whole again; a file that
// reads back otherwise (here: short) is sealed all the same, as the console
// says, but is not to be put in place.
TEST_F(TableFileTest, ASealedFileIsReadBackBeforeItMayBeKept) {
  load({0}, std::string("abc\0", 4));
  testing::internal::CaptureStdout();
  TableFile table;
  ASSERT_TRUE(table_file_create(table, base_.c_str(), ".SLN", "t"));
  ASSERT_TRUE(table_file_write(table, area_, 0, 4));
  g_os_seam.read_budget = 264;  // the first read-back gets the whole file, the second nothing
  EXPECT_TRUE(table_file_finish(table, std::span<uint8_t>(work_strings(area_), area_.capacity)));
  os_seam_reset();
  (void)testing::internal::GetCapturedStdout();
  EXPECT_FALSE(table.on_disk);
  EXPECT_STREQ(table.not_on_disk, "it reads back otherwise than it was written");
  EXPECT_EQ(support::read_file(table.scratch.data()).size(), 266u);
  table_file_discard(table);
  EXPECT_EQ(others(), std::vector<std::string>{});
}

// A read-back that comes up short leaves the file unsealed and says so.
TEST_F(TableFileTest, ShortReadBackIsReported) {
  const std::string block("abc\0", 4);
  for (int32_t budget : {0, 1, 255, 263}) {
    SCOPED_TRACE(budget);
    load({0}, block);
    testing::internal::CaptureStdout();
    TableFile table;
    ASSERT_TRUE(table_file_create(table, base_.c_str(), ".SLN", "t"));
    ASSERT_TRUE(table_file_write(table, area_, 0, 4));
    g_os_seam.read_budget = budget;
    EXPECT_FALSE(table_file_finish(table, std::span<uint8_t>(work_strings(area_), area_.capacity)));
    EXPECT_EQ(testing::internal::GetCapturedStdout().find(kDiskFull) != std::string::npos, true);
    os_seam_reset();
    EXPECT_EQ(support::read_file(table.scratch.data()).size(), 264u);  // header, entry, marker, block
    table_file_discard(table);
    EXPECT_FALSE(support::file_exists(base_ + ".SLN"));
    EXPECT_EQ(others(), std::vector<std::string>{});
  }
}

}  // namespace
