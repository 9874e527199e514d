#include "os.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reset.h"
#include "support.h"

namespace {

class Os : public ::testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
  void TearDown() override { os_seam_reset(); }

  std::string path(const std::string& name) const { return dir_.file(name); }
  void make_dir(const std::string& name) const { std::filesystem::create_directory(path(name)); }
  // Names in a directory of the temp dir ("" for itself), sorted.
  std::vector<std::string> listing(const std::string& name = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(name.empty() ? dir_.path() : path(name)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  support::TempDir dir_;
};

std::string read_all(int16_t handle) {
  std::string bytes;
  char buf[256];
  for (;;) {
    uint16_t got = os_read(handle, buf, sizeof buf);
    if (got == 0) break;
    bytes.append(buf, got);
  }
  return bytes;
}

uint16_t write_text(int16_t handle, const std::string& bytes) {
  return os_write(handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

TEST_F(Os, OpenFindsNamesWithoutRegardToCase) {
  support::write_file(path("VORN.SYS"), "system");
  support::write_file(path("english.lxt"), "english");
  make_dir("Langs");
  support::write_file(path("Langs/German.Lxt"), "german");
  support::write_file(path("Same.txt"), "mixed");
  support::write_file(path("SAME.TXT"), "upper");
  struct Case {
    const char* name;
    const char* contents;  // nullptr: the open must fail
  };
  const Case cases[] = {
      {"vorn.sys", "system"},
      {"VORN.SYS", "system"},
      {"ENGLISH.LXT", "english"},
      {"English.Lxt", "english"},
      {"Langs/German.Lxt", "german"},
      {"LANGS/GERMAN.LXT", "german"},
      {"langs/german.lxt", "german"},
      {"LANGS\\german.LXT", "german"},  // either separator
      {"Same.txt", "mixed"},            // a name that exists as spelled is taken as it is
      {"SAME.TXT", "upper"},
      {"missing.txt", nullptr},
      {"NODIR/german.lxt", nullptr},  // a missing directory component
      {"Langs/missing.lxt", nullptr},
      {"vorn.sys/inner", nullptr},  // a file used as a directory
      {"LANGS/GERMAN.LXT/more", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t handle = os_open(path(c.name).c_str(), kOsRead);
    if (c.contents == nullptr) {
      EXPECT_EQ(handle, kOsNoHandle);
      continue;
    }
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_all(handle), c.contents);
    EXPECT_EQ(os_close(handle), 0);
  }
  EXPECT_EQ(os_open("", kOsRead), kOsNoHandle);
  EXPECT_EQ(os_create(""), kOsNoHandle);
  // Only the spelling of the name was looked up; nothing was made or renamed.
  EXPECT_EQ(listing(),
            (std::vector<std::string>{"Langs", "SAME.TXT", "Same.txt", "VORN.SYS", "english.lxt"}));
}

TEST_F(Os, OpenAccessModes) {
  support::write_file(path("data.bin"), "abcdef");
  int16_t read_only = os_open(path("DATA.BIN").c_str(), kOsRead);
  EXPECT_EQ(write_text(read_only, "x"), 0);  // refused outright: nothing moved
  EXPECT_EQ(os_close(read_only), 0);
  int16_t write_only = os_open(path("DATA.BIN").c_str(), kOsWrite);
  char byte = 0;
  EXPECT_EQ(os_read(write_only, &byte, 1), 0);
  EXPECT_EQ(write_text(write_only, "XY"), 2);
  EXPECT_EQ(os_close(write_only), 0);
  int16_t both = os_open(path("data.BIN").c_str(), kOsReadWrite);
  EXPECT_EQ(os_seek(both, 4, 0), 4);
  EXPECT_EQ(write_text(both, "Z"), 1);
  EXPECT_EQ(os_seek(both, 0, 0), 0);
  EXPECT_EQ(read_all(both), "XYcdZf");
  EXPECT_EQ(os_close(both), 0);
}

TEST_F(Os, CreateReplacesACaseInsensitiveMatchKeepingItsSpelling) {
  support::write_file(path("ENGLISH.LOG"), "old log text");
  make_dir("Langs");
  support::write_file(path("Langs/German.Sln"), "old table");

  int16_t handle = os_create(path("english.log").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(write_text(handle, "new"), 3);
  EXPECT_EQ(os_seek(handle, 0, 0), 0);  // opened for reading as well
  EXPECT_EQ(read_all(handle), "new");
  EXPECT_EQ(os_close(handle), 0);
  EXPECT_EQ(support::read_file(path("ENGLISH.LOG")), "new");

  handle = os_create(path("LANGS\\GERMAN.SLN").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(os_close(handle), 0);
  EXPECT_EQ(support::read_file(path("Langs/German.Sln")), "");  // emptied

  // No match: created as spelled, also inside a directory found in another case.
  handle = os_create(path("Fresh.Cln").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(os_close(handle), 0);
  handle = os_create(path("LANGS/New.Cln").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(os_close(handle), 0);

  // A missing directory component is never made.
  EXPECT_EQ(os_create(path("nodir/x.log").c_str()), kOsNoHandle);
  EXPECT_EQ(os_create(path("ENGLISH.LOG/x.log").c_str()), kOsNoHandle);

  EXPECT_EQ(listing(), (std::vector<std::string>{"ENGLISH.LOG", "Fresh.Cln", "Langs"}));
  EXPECT_EQ(listing("Langs"), (std::vector<std::string>{"German.Sln", "New.Cln"}));
}

TEST_F(Os, ADirectoryIsNeverOpenedAsAFile) {
  make_dir("Langs");
  for (const char* name : {"Langs", "LANGS", "langs/", "."}) {
    SCOPED_TRACE(name);
    for (uint8_t access : {kOsRead, kOsWrite, kOsReadWrite})
      EXPECT_EQ(os_open(path(name).c_str(), access), kOsNoHandle);
    EXPECT_EQ(os_create(path(name).c_str()), kOsNoHandle);
  }
  EXPECT_TRUE(std::filesystem::is_directory(path("Langs")));
}

// A refused open says why, in the system's words, for its caller to show.
TEST_F(Os, AFailedOpenSaysWhy) {
  make_dir("dir");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  const std::string too_long(5000, 'a');
  struct Row {
    std::string name;
    const char* why;
  };
  const Row rows[] = {
      {path("absent.c"), "No such file or directory"},
      {path("dir"), "Is a directory"},
      {path("fifo"), "Is a FIFO or a socket, not a file"},
      {too_long, "File name too long"},
      {"", "No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(os_open(row.name.c_str(), kOsRead), kOsNoHandle);
    EXPECT_STREQ(os_error_text(), row.why);
  }
  EXPECT_EQ(os_create(path("dir").c_str()), kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "Is a directory");
}

TEST_F(Os, SeekOrigins) {
  support::write_file(path("data.bin"), "0123456789");
  int16_t handle = os_open(path("data.bin").c_str(), kOsRead);
  EXPECT_EQ(os_seek(handle, 3, 0), 3);
  EXPECT_EQ(os_seek(handle, 2, 1), 5);
  EXPECT_EQ(os_seek(handle, -1, 2), 9);
  EXPECT_EQ(os_seek(handle, 0, 2), 10);
  EXPECT_EQ(os_seek(handle, -11, 2), -1);
  EXPECT_EQ(os_seek(handle, -1, 0), -1);
  EXPECT_EQ(os_seek(handle, 0, 1), 10);  // a refused move leaves the pointer alone
  EXPECT_EQ(os_close(handle), 0);
}

constexpr uint16_t pack_time(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
}
constexpr uint16_t pack_date(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
}

TEST_F(Os, StampsRoundTrip) {
  struct Case {
    uint16_t time, date;
  };
  // Hours clear of the usual daylight-saving changes, so any local zone keeps them.
  const Case cases[] = {
      {pack_time(12, 0, 0), pack_date(1980, 1, 1)},     {pack_time(23, 59, 58), pack_date(1999, 12, 31)},
      {pack_time(12, 34, 56), pack_date(2021, 6, 15)},  {pack_time(0, 0, 2), pack_date(2000, 2, 29)},
      {pack_time(13, 14, 14), pack_date(2040, 10, 20)}, {pack_time(6, 7, 8), pack_date(2099, 7, 4)},
  };
  support::write_file(path("stamped.bin"), "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time << " " << c.date);
    int16_t handle = os_open(path("stamped.bin").c_str(), kOsRead);
    ASSERT_TRUE(os_set_stamp(handle, c.time, c.date));
    uint16_t time = 0, date = 0;
    ASSERT_TRUE(os_get_stamp(handle, time, date));
    EXPECT_EQ(time, c.time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(os_close(handle), 0);
    handle = os_open(path("STAMPED.BIN").c_str(), kOsRead);  // kept by the file, not the handle
    ASSERT_TRUE(os_get_stamp(handle, time, date));
    EXPECT_EQ(time, c.time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(os_close(handle), 0);
  }
  uint16_t time = 7, date = 7;
  EXPECT_FALSE(os_get_stamp(-1, time, date));
  EXPECT_FALSE(os_set_stamp(-1, time, date));
}

TEST_F(Os, StampReadsTheLocalModificationTimeInTwoSecondSteps) {
  support::write_file(path("file.bin"), "x");
  struct tm local {};
  local.tm_year = 2010 - 1900;
  local.tm_mon = 3 - 1;
  local.tm_mday = 9;
  local.tm_hour = 11;
  local.tm_min = 22;
  local.tm_sec = 33;  // odd: the packed word holds 16, i.e. 32 seconds
  local.tm_isdst = -1;
  auto when = std::chrono::system_clock::from_time_t(mktime(&local)) + std::chrono::milliseconds(900);
  std::filesystem::last_write_time(path("file.bin"), std::chrono::file_clock::from_sys(when));
  int16_t handle = os_open(path("file.bin").c_str(), kOsRead);
  uint16_t time = 0, date = 0;
  ASSERT_TRUE(os_get_stamp(handle, time, date));
  EXPECT_EQ(time, pack_time(11, 22, 32));
  EXPECT_EQ(date, pack_date(2010, 3, 9));
  EXPECT_EQ(os_close(handle), 0);
}

TEST_F(Os, SeamShortensWritesAndReads) {
  int16_t handle = os_create(path("out.bin").c_str());
  ASSERT_GE(handle, 0);
  g_os_seam.write_budget = 8;
  EXPECT_EQ(write_text(handle, "01234"), 5);
  EXPECT_EQ(g_os_seam.write_budget, 3);
  EXPECT_EQ(write_text(handle, "56789"), 3);  // short: the bytes before the limit
  EXPECT_EQ(write_text(handle, "more"), 0);
  EXPECT_EQ(g_os_seam.write_budget, 0);
  g_os_seam.write_budget = -1;
  EXPECT_EQ(write_text(handle, "AB"), 2);
  EXPECT_EQ(support::read_file(path("out.bin")), "01234567AB");

  EXPECT_EQ(os_seek(handle, 0, 0), 0);
  g_os_seam.read_budget = 4;
  char buf[16] = {};
  EXPECT_EQ(os_read(handle, buf, 3), 3);
  EXPECT_EQ(os_read(handle, buf + 3, 10), 1);
  EXPECT_EQ(os_read(handle, buf + 4, 10), 0);
  EXPECT_EQ(std::string(buf, 4), "0123");
  g_os_seam.read_budget = -1;
  EXPECT_EQ(os_read(handle, buf, 16), 6);  // the pointer stood behind the 4 delivered
  EXPECT_EQ(std::string(buf, 6), "4567AB");
  EXPECT_EQ(os_read(handle, buf, 16), 0);  // end of file

  // A refused close still closes the file.
  g_os_seam.refuse_close = true;
  EXPECT_EQ(os_close(handle), -1);
  uint16_t time = 0, date = 0;
  EXPECT_FALSE(os_get_stamp(handle, time, date));
  g_os_seam.refuse_close = false;
  EXPECT_EQ(os_close(handle), -1);  // gone already
}

// Runs `body` in a forked child and answers how the child ended: its exit
// status, or 128 + the signal that ended it. The child never returns into
// the test runner.
int in_child(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST_F(Os, ASignalRemovesTheListedScratchFilesAndEndsTheProcessAsUsual) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(signal_number));
    const std::string listed = path("listed.tmp");
    const std::string also = path("also.tmp");
    const std::string dropped = path("dropped.tmp");
    for (const auto& name : {listed, also, dropped}) support::write_file(name, "scratch");
    const int ended = in_child([&] {
      if (os_scratch_add(listed.c_str()) == kOsNoScratch) return 10;
      const int slot = os_scratch_add(dropped.c_str());
      if (os_scratch_add(also.c_str()) == kOsNoScratch) return 11;
      os_scratch_drop(slot);  // renamed into place, say: no longer scratch
      raise(signal_number);
      return 12;  // the signal did not end the process
    });
    EXPECT_EQ(ended, 128 + signal_number);
    EXPECT_FALSE(support::file_exists(listed));
    EXPECT_FALSE(support::file_exists(also));
    EXPECT_EQ(support::read_file(dropped), "scratch");
    std::filesystem::remove(dropped);
  }
}

TEST_F(Os, ASignalIgnoredAtStartStaysIgnored) {
  const std::string listed = path("listed.tmp");
  support::write_file(listed, "scratch");
  const int ended = in_child([&] {
    signal(SIGPIPE, SIG_IGN);  // as a parent that ignores it hands it down
    if (os_scratch_add(listed.c_str()) == kOsNoScratch) return 10;
    raise(SIGPIPE);
    return 0;
  });
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(support::file_exists(listed));  // the process went on; its file is still its own
}

TEST_F(Os, AForkedChildKilledBySignalLeavesItsParentsScratchFiles) {
  const std::string listed = path("listed.tmp");
  support::write_file(listed, "scratch");
  const int ended = in_child([&] {
    if (os_scratch_add(listed.c_str()) == kOsNoScratch) return 10;
    const int child = in_child([] { return raise(SIGTERM) == 0 ? 12 : 13; });
    if (child != 128 + SIGTERM) return 11;
    if (!support::file_exists(listed)) return 14;
    raise(SIGTERM);
    return 12;
  });
  EXPECT_EQ(ended, 128 + SIGTERM);
  EXPECT_FALSE(support::file_exists(listed));
}

TEST_F(Os, ExitRemovesWhatIsStillListed) {
  const std::string listed = path("listed.tmp");
  const std::string dropped = path("dropped.tmp");
  support::write_file(listed, "scratch");
  support::write_file(dropped, "kept");
  const int ended = in_child([&]() -> int {
    (void)os_scratch_add(listed.c_str());
    os_scratch_drop(os_scratch_add(dropped.c_str()));
    os_exit(3);
  });
  EXPECT_EQ(ended, 3);
  EXPECT_FALSE(support::file_exists(listed));
  EXPECT_EQ(support::read_file(dropped), "kept");
}

TEST_F(Os, TheScratchTableIsFixed) {
  const std::string too_long(5000, 'x');
  EXPECT_EQ(os_scratch_add(too_long.c_str()), kOsNoScratch);
  EXPECT_EQ(os_scratch_add(""), kOsNoScratch);
  std::vector<int> slots;
  for (int i = 0; i < kOsScratchSlots; ++i) {
    const int slot = os_scratch_add(path("f" + std::to_string(i)).c_str());
    ASSERT_NE(slot, kOsNoScratch);
    slots.push_back(slot);
  }
  EXPECT_EQ(os_scratch_add(path("one.more").c_str()), kOsNoScratch);
  os_scratch_drop(slots[3]);
  os_scratch_drop(kOsNoScratch);  // ignored
  os_scratch_drop(kOsScratchSlots);
  EXPECT_EQ(os_scratch_add(path("again").c_str()), slots[3]);  // a dropped slot is free again
  support::write_file(path("again"), "scratch");
  os_scratch_remove_all();
  EXPECT_FALSE(support::file_exists(path("again")));
  EXPECT_NE(os_scratch_add(path("after").c_str()), kOsNoScratch);  // the table is empty again
  os_scratch_remove_all();
}

// The lock of a set of outputs: one holder at a time (a second open of the
// file, in this process or another, finds it busy), the file goes when the
// holder lets go, and a file left behind by a run that died is simply locked
// again. What is not a regular file holds no lock.
TEST_F(Os, ALockNameHasOneHolderAndGoesWithIt) {
  const std::string name = path("ENGLISH.LCK");
  OsLock first = os_lock_name(path("english.lck").c_str());  // found as names are found
  ASSERT_NE(first.handle, kOsNoHandle);
  EXPECT_EQ(listing(), std::vector<std::string>{"english.lck"});
  const OsLock second = os_lock_name(name.c_str());
  EXPECT_TRUE(second.busy);
  EXPECT_EQ(second.handle, kOsNoHandle);
  os_unlock(first);
  EXPECT_EQ(first.handle, kOsNoHandle);
  EXPECT_EQ(listing(), std::vector<std::string>{});
  support::write_file(name, "");  // as a killed run leaves it
  OsLock again = os_lock_name(name.c_str());
  EXPECT_NE(again.handle, kOsNoHandle);
  EXPECT_FALSE(again.busy);
  os_unlock(again);
  EXPECT_FALSE(support::file_exists(name));
  make_dir("ENGLISH.LCK");
  const OsLock refused = os_lock_name(name.c_str());
  EXPECT_EQ(refused.handle, kOsNoHandle);
  EXPECT_FALSE(refused.busy);
  EXPECT_STREQ(os_error_text(), "Is a directory");
}

// A replacement keeps the mode, owner and group of the file it replaces
// (owner and group where the user may set them: here as root only), and a
// new file gets the mode a created file gets.
TEST_F(Os, AReplacementKeepsModeAndOwner) {
  const std::string name = path("TABLE");
  support::write_file(name, "old");
  ASSERT_EQ(chmod(name.c_str(), 0604), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(name.c_str(), 1234, 2345), 0);
  }
  char target[kOsPathBytes];
  char scratch[kOsPathBytes];
  const OsReplacement made = os_replace_open(name.c_str(), target, kOsPathBytes, scratch, kOsPathBytes);
  ASSERT_NE(made.handle, kOsNoHandle);
  EXPECT_FALSE(made.direct);
  EXPECT_EQ(std::string(target), name);
  EXPECT_EQ(std::string(scratch).substr(0, name.size() + 1), name + ".");
  EXPECT_EQ(os_write(made.handle, "new", 3), 3);
  EXPECT_EQ(os_close(made.handle), 0);
  ASSERT_TRUE(os_scratch_rename(made.scratch_slot, target));
  EXPECT_EQ(support::read_file(name), "new");
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"TABLE"});
}

// What cannot be replaced is refused with the reason, and nothing is left
// beside it: a file the user may not write (tried as an ordinary user, in a
// child, where the tests run as root), a scratch name that does not fit, a
// full clean-up table.
TEST_F(Os, AReplacementIsRefusedWhereTheFileCouldNotBeEmptied) {
  char target[kOsPathBytes];
  char scratch[kOsPathBytes];
  const std::string name = path("TABLE");
  support::write_file(name, "old");
  const OsReplacement short_scratch = os_replace_open(name.c_str(), target, kOsPathBytes, scratch, 8);
  EXPECT_EQ(short_scratch.handle, kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "File name too long");
  std::vector<int> slots;
  for (int slot; (slot = os_scratch_add(path("x").c_str())) != kOsNoScratch;) slots.push_back(slot);
  const OsReplacement full = os_replace_open(name.c_str(), target, kOsPathBytes, scratch, kOsPathBytes);
  EXPECT_EQ(full.handle, kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "too many scratch files at once");
  for (int slot : slots) os_scratch_drop(slot);
  EXPECT_EQ(listing(), std::vector<std::string>{"TABLE"});
  if (geteuid() != 0) GTEST_SKIP() << "the read-only case needs root to become another user";
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);  // anyone may make files here
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  const int ended = in_child([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
    const OsReplacement refused = os_replace_open(name.c_str(), target, kOsPathBytes, scratch, kOsPathBytes);
    if (refused.handle != kOsNoHandle) return 11;
    return std::string(os_error_text()) == "Permission denied" ? 0 : 12;
  });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(support::read_file(name), "old");
  EXPECT_EQ(listing(), std::vector<std::string>{"TABLE"});
}

// A run that opened the lock file just as its holder removed it and let go
// would lock a file no longer reachable by its name, beside a third run that
// locks the new one: it finds the name gone and tries again on the new file.
std::string g_lock_name_to_remove;
TEST_F(Os, ALockTakenOnAFileThatWasRemovedMeanwhileIsTakenAgain) {
  g_lock_name_to_remove = path("ENGLISH.LCK");
  support::write_file(g_lock_name_to_remove, "");
  g_os_seam.lock_opened = [] {
    std::filesystem::remove(g_lock_name_to_remove);  // once: as the holder let go
    g_os_seam.lock_opened = nullptr;
  };
  OsLock lock = os_lock_name(g_lock_name_to_remove.c_str());
  ASSERT_NE(lock.handle, kOsNoHandle);
  struct stat named {};
  struct stat held {};
  ASSERT_EQ(stat(g_lock_name_to_remove.c_str(), &named), 0)
      << "the lock is on a file the name no longer leads to";
  ASSERT_EQ(fstat(lock.handle, &held), 0);
  EXPECT_EQ(named.st_ino, held.st_ino);
  os_unlock(lock);
}

TEST_F(Os, ALockNameThatIsAFifoHoldsNoLock) {
  ASSERT_EQ(mkfifo(path("ENGLISH.LCK").c_str(), 0644), 0);
  const OsLock lock = os_lock_name(path("ENGLISH.LCK").c_str());
  EXPECT_EQ(lock.handle, kOsNoHandle);
  EXPECT_FALSE(lock.busy);
  EXPECT_STREQ(os_error_text(), "not a regular file");
}

}  // namespace

// The locale is read from the environment as the user set it, and the
// process is left in the "C" locale, whose byte handling the tools rely on.
TEST_F(Os, LocaleCharsetIsReadFromTheEnvironment) {
  struct Row {
    const char* lc_all;
    bool utf8;
  };
  const char* saved = getenv("LC_ALL");
  const std::string before = saved != nullptr ? saved : "";
  for (const Row& row : {Row{"C.UTF-8", true}, Row{"C", false}, Row{"xx_NO.SUCH", false}}) {
    SCOPED_TRACE(row.lc_all);
    setenv("LC_ALL", row.lc_all, 1);
    EXPECT_EQ(os_locale_utf8(), row.utf8);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
  }
  if (saved != nullptr) {
    setenv("LC_ALL", before.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST_F(Os, APlatformReadFailureIsNotTheEndOfTheFile) {
  support::write_file(path("in.bin"), "0123456789");
  const int16_t handle = os_open(path("in.bin").c_str(), kOsRead);
  ASSERT_GE(handle, 0);
  std::array<char, 16> buf{};
  g_os_seam.read_error_at = 4;
  const OsRead cut = os_read_checked(handle, buf.data(), 6);
  EXPECT_EQ(cut.count, 4);
  EXPECT_TRUE(cut.failed);
  EXPECT_EQ(std::string(buf.data(), 4), "0123");
  const OsRead again = os_read_checked(handle, buf.data(), 6);  // the bad spot stays bad
  EXPECT_EQ(again.count, 0);
  EXPECT_TRUE(again.failed);
  const int16_t other = os_open(path("in.bin").c_str(), kOsRead);
  ASSERT_GE(other, 0);
  const OsRead whole = os_read_checked(other, buf.data(), 16);  // another handle reads as usual
  EXPECT_EQ(std::string(buf.data(), whole.count), "0123456789");
  EXPECT_FALSE(whole.failed);
  const OsRead end = os_read_checked(other, buf.data(), 16);
  EXPECT_EQ(end.count, 0);
  EXPECT_FALSE(end.failed);  // the end of the file
  EXPECT_EQ(os_close(handle), 0);
  EXPECT_EQ(g_os_seam.failing_handle, -1);
  g_os_seam.read_error_at = 100;
  EXPECT_EQ(os_seek(other, 0, 0), 0);
  EXPECT_FALSE(os_read_checked(other, buf.data(), 16).failed) << "a file that ends sooner reads whole";
  EXPECT_EQ(os_close(other), 0);
}

TEST_F(Os, OpensRefuseFifosAndKeepCharacterDevices) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
  EXPECT_EQ(os_open(path("pipe").c_str(), kOsRead), kOsNoHandle);  // would wait for a writer
  EXPECT_EQ(os_open(path("pipe").c_str(), kOsReadWrite), kOsNoHandle);
  EXPECT_EQ(os_create(path("pipe").c_str()), kOsNoHandle);
  for (const char* device : {"/dev/null", "/dev/full"}) {
    SCOPED_TRACE(device);
    const int16_t handle = os_open(device, kOsReadWrite);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0) << "the handle blocks as usual";
    EXPECT_EQ(os_close(handle), 0);
  }
}
