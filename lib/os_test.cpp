#include "os.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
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

// A FIFO under a name, for as long as the record lives: on Linux one made
// with mkfifo at `wanted`; on Windows, which keeps no FIFOs in folders, a
// named pipe's server end (\\.\pipe\...), which a client open would reach.
struct FifoName {
  explicit FifoName(const std::string& wanted);
  ~FifoName();
  FifoName(const FifoName&) = delete;
  FifoName& operator=(const FifoName&) = delete;
  std::string name;
#ifdef _WIN32
  HANDLE server = INVALID_HANDLE_VALUE;
#endif
};

#ifdef _WIN32
FifoName::FifoName(const std::string&)
    : name("\\\\.\\pipe\\vorn-os-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount64())) {
  server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 4096,
                            4096, 0, nullptr);
  EXPECT_NE(server, INVALID_HANDLE_VALUE);
}
FifoName::~FifoName() {
  if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
}
#else
FifoName::FifoName(const std::string& wanted) : name(wanted) { EXPECT_EQ(mkfifo(name.c_str(), 0600), 0); }
FifoName::~FifoName() = default;
#endif

TEST_F(Os, OpenFindsNamesWithoutRegardToCase) {
  support::write_file(path("VORN.SYS"), "system");
  support::write_file(path("english.lxt"), "english");
  make_dir("Langs");
  support::write_file(path("Langs/German.Lxt"), "german");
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
  EXPECT_EQ(listing(), (std::vector<std::string>{"Langs", "VORN.SYS", "english.lxt"}));
}

TEST_F(Os, ANameThatExistsAsSpelledIsTakenAsItIs) {
#ifdef _WIN32
  GTEST_SKIP() << "two names that differ in case alone are one name on Windows";
#else
  support::write_file(path("Same.txt"), "mixed");
  support::write_file(path("SAME.TXT"), "upper");
  for (const char* name : {"Same.txt", "SAME.TXT"}) {
    SCOPED_TRACE(name);
    const int16_t handle = os_open(path(name).c_str(), kOsRead);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_all(handle), std::string(name) == "Same.txt" ? "mixed" : "upper");
    EXPECT_EQ(os_close(handle), 0);
  }
#endif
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
  support::write_file(path("file.txt"), "x");
  const FifoName fifo(path("fifo"));
  const std::string too_long(5000, 'a');
  struct Row {
    std::string name;
    const char* why;
  };
  const Row rows[] = {
      {path("absent.c"), "No such file or directory"},
      {path("file.txt/inner.c"), "Not a directory"},
      {path("absent/inner.c"), "No such file or directory"},
      {path("dir"), "Is a directory"},
      {fifo.name, "Is a FIFO or a socket, not a file"},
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
#ifndef _WIN32
int in_child(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
#endif

TEST_F(Os, ASignalRemovesTheListedScratchFilesAndEndsTheProcessAsUsual) {
#ifdef _WIN32
  GTEST_SKIP() << "no POSIX signals on Windows: ConsoleEventsRemoveTheListedScratchFiles is its case there";
#else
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
#endif
}

TEST_F(Os, ASignalIgnoredAtStartStaysIgnored) {
#ifdef _WIN32
  GTEST_SKIP() << "no POSIX signals on Windows to be ignored at start";
#else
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
#endif
}

TEST_F(Os, AForkedChildKilledBySignalLeavesItsParentsScratchFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork on Windows: a child never shares the scratch table";
#else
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
#endif
}

TEST_F(Os, ExitRemovesWhatIsStillListed) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork on Windows: ExitRemovesWhatIsStillListedInAChild is its case there";
#else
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
#endif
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
#ifdef _WIN32
  GTEST_SKIP()
      << "no POSIX modes or owners on Windows: AReplacementKeepsTheMarksWindowsGivesAFile is its case there";
#else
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
#endif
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
#ifdef _WIN32
  // Windows: the read-only mark, which refuses a write to the file.
  ASSERT_NE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  const OsReplacement refused = os_replace_open(name.c_str(), target, kOsPathBytes, scratch, kOsPathBytes);
  EXPECT_EQ(refused.handle, kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "Permission denied");
  EXPECT_EQ(support::read_file(name), "old");
  EXPECT_EQ(listing(), std::vector<std::string>{"TABLE"});
#else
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
#endif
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
#ifdef _WIN32
  // No number of the held file to compare: a second lock of the name finds
  // it busy only when the lock is on the file the name leads to.
  ASSERT_TRUE(support::file_exists(g_lock_name_to_remove))
      << "the lock is on a file the name no longer leads to";
  const OsLock second = os_lock_name(g_lock_name_to_remove.c_str());
  EXPECT_TRUE(second.busy);
#else
  struct stat named {};
  struct stat held {};
  ASSERT_EQ(stat(g_lock_name_to_remove.c_str(), &named), 0)
      << "the lock is on a file the name no longer leads to";
  ASSERT_EQ(fstat(lock.handle, &held), 0);
  EXPECT_EQ(named.st_ino, held.st_ino);
#endif
  os_unlock(lock);
}

TEST_F(Os, ALockNameThatIsAFifoHoldsNoLock) {
  const FifoName fifo(path("ENGLISH.LCK"));
  const OsLock lock = os_lock_name(fifo.name.c_str());
  EXPECT_EQ(lock.handle, kOsNoHandle);
  EXPECT_FALSE(lock.busy);
  EXPECT_STREQ(os_error_text(), "not a regular file");
}

}  // namespace

// The locale is read from the environment as the user set it, and the
// process is left in the "C" locale, whose byte handling the tools rely on.
TEST_F(Os, LocaleCharsetIsReadFromTheEnvironment) {
#ifdef _WIN32
  GTEST_SKIP()
      << "Windows keeps no locale in the environment: TheConsoleCodePageSaysWhetherTextIsUtf8 is its case";
#else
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
#endif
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
  const FifoName fifo(path("pipe"));
  EXPECT_EQ(os_open(fifo.name.c_str(), kOsRead), kOsNoHandle);  // would wait for a writer
  EXPECT_EQ(os_open(fifo.name.c_str(), kOsReadWrite), kOsNoHandle);
  EXPECT_EQ(os_create(fifo.name.c_str()), kOsNoHandle);
#ifdef _WIN32
  const char* const devices[] = {"NUL", "nul"};
#else
  const char* const devices[] = {"/dev/null", "/dev/full"};
#endif
  for (const char* device : devices) {
    SCOPED_TRACE(device);
    const int16_t handle = os_open(device, kOsReadWrite);
    ASSERT_GE(handle, 0);
#ifndef _WIN32
    EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0) << "the handle blocks as usual";
#endif
    EXPECT_EQ(os_close(handle), 0);
  }
}

// --- Cases both systems share -----------------------------------------------------

namespace {

// A pipe holds only so much: what is written past that reaches a reader
// thread, and the reader sees the end once the write end is closed.
struct Drained {
  int16_t from = kOsNoHandle;
  std::string bytes;
  bool failed = false;  // the last read, the one that met the end
};
void drain_pipe(void* arg) {
  auto& drained = *static_cast<Drained*>(arg);
  char buf[4096];
  for (;;) {
    const OsRead got = os_read_checked(drained.from, buf, sizeof buf);
    drained.bytes.append(buf, got.count);
    drained.failed = got.failed;
    if (got.count == 0) break;
  }
}

TEST_F(Os, APipeCarriesMoreThanItHoldsToAReaderThread) {
  int16_t read_end = kOsNoHandle;
  int16_t write_end = kOsNoHandle;
  ASSERT_TRUE(os_pipe(read_end, write_end));
  Drained drained{read_end, {}, false};
  OsThread reader;
  ASSERT_TRUE(os_thread_start(reader, drain_pipe, &drained));
  EXPECT_FALSE(os_thread_start(reader, drain_pipe, &drained)) << "a running thread is not started twice";
  std::string sent;
  for (int i = 0; sent.size() < 300000; ++i) sent += "line " + std::to_string(i) + "\r\n";
  for (size_t at = 0; at < sent.size();) {
    const auto piece = static_cast<uint16_t>(std::min<size_t>(sent.size() - at, 60000));
    ASSERT_EQ(os_write(write_end, sent.data() + at, piece), piece);
    at += piece;
  }
  EXPECT_EQ(os_close(write_end), 0);
  os_thread_join(reader);
  EXPECT_FALSE(reader.running);
  os_thread_join(reader);  // nothing when it is not running
  EXPECT_EQ(drained.bytes, sent);
  EXPECT_FALSE(drained.failed) << "a pipe whose writer is gone is at its end: " << os_error_text();
  EXPECT_EQ(os_seek(read_end, 0, 0), -1);  // a pipe has no position
  EXPECT_STREQ(os_error_text(), "Illegal seek");
  EXPECT_EQ(os_close(read_end), 0);
}

// A pipe for a library that writes only by name: what is written to the
// name, opened the C library's way, reaches the reader; a writer that never
// opens the name still leaves the reader at the end once our write end is
// closed (on Windows a reader would otherwise wait for ever); a name that
// does not fit is refused.
TEST_F(Os, ANamedPipeTakesItsWriterByName) {
  for (const bool opened : {true, false}) {
    SCOPED_TRACE(opened ? "the name opened and written" : "the name never opened");
    int16_t read_end = kOsNoHandle;
    int16_t write_end = kOsNoHandle;
    char name[64];
    ASSERT_TRUE(os_named_pipe(read_end, write_end, name, sizeof name));
    Drained drained{read_end, {}};
    OsThread reader;
    ASSERT_TRUE(os_thread_start(reader, drain_pipe, &drained));
    std::string sent;
    if (opened) {
      for (int i = 0; sent.size() < 100000; ++i) sent += "entry " + std::to_string(i) + "\n";
      FILE* file = std::fopen(name, "wb");
      ASSERT_NE(file, nullptr) << name;
      EXPECT_EQ(std::fwrite(sent.data(), 1, sent.size(), file), sent.size());
      EXPECT_EQ(std::fclose(file), 0);
    }
    EXPECT_EQ(os_close(write_end), 0);
    os_thread_join(reader);
    EXPECT_EQ(drained.bytes, sent);
    EXPECT_EQ(os_close(read_end), 0);
  }
  int16_t read_end = kOsNoHandle;
  int16_t write_end = kOsNoHandle;
  char small[4];
  EXPECT_FALSE(os_named_pipe(read_end, write_end, small, sizeof small));
  EXPECT_STREQ(os_error_text(), "File name too long");
}

// The date of an output comes from SOURCE_DATE_EPOCH when it is set, so that
// a rebuild gives the same bytes; a value that is not a count of seconds is
// refused rather than read as far as it goes.
TEST_F(Os, UtcTimeComesFromSourceDateEpochWhenSet) {
  struct Row {
    const char* epoch;
    bool ok;
    OsUtcTime when;
  };
  const Row rows[] = {
      {"0", true, {1970, 1, 1, 0, 0}},
      {"1700000000", true, {2023, 11, 14, 22, 13}},
      {"951825600", true, {2000, 2, 29, 12, 0}},
      {"-5", false, {}},
      {"12x", false, {}},
  };
  const char* saved = getenv("SOURCE_DATE_EPOCH");
  const std::string before = saved != nullptr ? saved : "";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.epoch);
    os_env_clear("SOURCE_DATE_EPOCH");
    ASSERT_EQ(os_env_default("SOURCE_DATE_EPOCH", row.epoch), 1);
    OsUtcTime got;
    EXPECT_EQ(os_utc_time(got), row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(got.year, row.when.year);
    EXPECT_EQ(got.month, row.when.month);
    EXPECT_EQ(got.day, row.when.day);
    EXPECT_EQ(got.hour, row.when.hour);
    EXPECT_EQ(got.minute, row.when.minute);
  }
  os_env_clear("SOURCE_DATE_EPOCH");
  OsUtcTime now;
  ASSERT_TRUE(os_utc_time(now));  // the clock
  EXPECT_GE(now.year, 2024);
  if (!before.empty()) {
    EXPECT_EQ(os_env_default("SOURCE_DATE_EPOCH", before.c_str()), 1);
  }
}

TEST_F(Os, AnEnvironmentDefaultKeepsWhatTheUserSet) {
  const char* const name = "VORN_OS_TEST_DEFAULT";
  os_env_clear(name);
  EXPECT_EQ(getenv(name), nullptr);
  EXPECT_EQ(os_env_default(name, "first"), 1);
  ASSERT_NE(getenv(name), nullptr);
  EXPECT_STREQ(getenv(name), "first");
  EXPECT_EQ(os_env_default(name, "second"), 0);
  EXPECT_STREQ(getenv(name), "first");
  os_env_clear(name);
  EXPECT_EQ(getenv(name), nullptr);
}

struct Listed {
  std::vector<std::string> names;
  size_t stop_after = 1000;
};
bool note_name(const char* name, void* arg) {
  auto& listed = *static_cast<Listed*>(arg);
  listed.names.emplace_back(name);
  return listed.names.size() < listed.stop_after;
}

TEST_F(Os, AListingNamesEveryEntryUntilItIsToldToStop) {
  make_dir("Sub");
  support::write_file(path("a.lxt"), "");
  support::write_file(path("B.SLN"), "");
  Listed all;
  ASSERT_TRUE(os_list_directory(dir_.path().c_str(), note_name, &all));
  std::sort(all.names.begin(), all.names.end());
  EXPECT_EQ(all.names, (std::vector<std::string>{"B.SLN", "Sub", "a.lxt"}));  // not "." and ".."
  Listed first;
  first.stop_after = 1;
  ASSERT_TRUE(os_list_directory(dir_.path().c_str(), note_name, &first));
  EXPECT_EQ(first.names.size(), 1u);
  Listed empty;
  ASSERT_TRUE(os_list_directory(path("Sub").c_str(), note_name, &empty));
  EXPECT_TRUE(empty.names.empty());
  Listed none;
  EXPECT_FALSE(os_list_directory(path("missing").c_str(), note_name, &none));
  EXPECT_STREQ(os_error_text(), "No such file or directory");
}

// A node says what a name leads to, and one file reached by two spellings
// is one node, so an output is never written over its own input.
TEST_F(Os, NodesTellKindAndIdentity) {
  make_dir("Sub");
  support::write_file(path("Sub/one.txt"), "1");
  support::write_file(path("two.txt"), "2");
#ifdef _WIN32
  const char* const device = "NUL";
#else
  const char* const device = "/dev/null";
#endif
  EXPECT_EQ(os_node(path("Sub/one.txt").c_str()).kind, OsNodeKind::kRegular);
  EXPECT_EQ(os_node(path("Sub").c_str()).kind, OsNodeKind::kDirectory);
  EXPECT_EQ(os_node(path("absent").c_str()).kind, OsNodeKind::kMissing);
  EXPECT_EQ(os_node(device).kind, OsNodeKind::kCharDevice);
  const OsNode one = os_node(path("Sub/one.txt").c_str());
  const OsNode again = os_node(path("SUB\\ONE.TXT").c_str());
  const OsNode two = os_node(path("two.txt").c_str());
  EXPECT_EQ(one.device, again.device);
  EXPECT_EQ(one.inode, again.inode);
  EXPECT_TRUE(one.inode != two.inode || one.device != two.device);
}

// The names a shell gives the process's own descriptors lead to them, also
// on Windows, where scripts written for both systems use them.
TEST_F(Os, DescriptorNamesLeadToTheDescriptors) {
  struct Row {
    const char* name;
    int descriptor;
  };
  char dst[kOsPathBytes];
  for (const Row& row : {Row{"/dev/stdout", 1}, Row{"/dev/stderr", 2}, Row{"/dev/fd/1", 1}}) {
    SCOPED_TRACE(row.name);
    const OsLeadsTo leads = os_leads_to(row.name, dst, sizeof dst);
    EXPECT_TRUE(leads.ok);
    EXPECT_EQ(leads.descriptor, row.descriptor);
  }
  support::write_file(path("plain.txt"), "x");
  const OsLeadsTo plain = os_leads_to(path("plain.txt").c_str(), dst, sizeof dst);
  EXPECT_TRUE(plain.ok);
  EXPECT_EQ(plain.descriptor, kOsNoDescriptor);
  EXPECT_EQ(std::string(dst), path("plain.txt"));
  EXPECT_FALSE(os_leads_to(path("plain.txt").c_str(), dst, 4).ok);  // does not fit
  EXPECT_TRUE(
      os_leads_to(path("new.txt").c_str(), dst, sizeof dst).ok);  // a new name, in a folder that is there
  EXPECT_FALSE(os_leads_to(path("no/such/new.txt").c_str(), dst, sizeof dst).ok);
  EXPECT_STREQ(os_error_text(), "No such file or directory");
}

TEST_F(Os, ADupWritesWhereItsDescriptorGoesAfterWhatWasWrittenBefore) {
  const std::string out = support::capture_stdout([] {
    os_put("first ", 6);  // still in the buffer when the handle is made
    const int16_t handle = os_dup(1);
    ASSERT_NE(handle, kOsNoHandle);
    EXPECT_EQ(os_write(handle, "second", 6), 6);
    EXPECT_EQ(os_close(handle), 0);
  });
  EXPECT_EQ(out, "first second");
  EXPECT_EQ(os_dup(-1), kOsNoHandle);
  support::write_file(path("open.txt"), "x");
  const int16_t open = os_open(path("open.txt").c_str(), kOsRead);
  ASSERT_NE(open, kOsNoHandle);
  EXPECT_EQ(os_dup(open + 65536), kOsNoHandle) << "a number past the table is none of its handles";
  EXPECT_EQ(os_close(open), 0);
}

// Running out of descriptors is said so (the file is not at fault), and
// the check for spare ones sees it before a library would.
TEST_F(Os, RunningOutOfDescriptorsIsSaidSo) {
  support::write_file(path("any.txt"), "x");
  std::vector<int16_t> held;
  for (;;) {
    const int16_t handle = os_open(path("any.txt").c_str(), kOsRead);
    if (handle == kOsNoHandle) break;
    held.push_back(handle);
    ASSERT_LT(held.size(), 100000u) << "no limit was met";
  }
  EXPECT_STREQ(os_error_text(), "Too many open files");
  EXPECT_TRUE(os_out_of_descriptors());
  EXPECT_FALSE(os_descriptors_spare(1));
  char scratch[kOsPathBytes];
  EXPECT_FALSE(os_temp_create(scratch, kOsPathBytes, path("any.txt").c_str()));
  int16_t read_end = kOsNoHandle;
  int16_t write_end = kOsNoHandle;
  EXPECT_FALSE(os_pipe(read_end, write_end));
  for (int16_t handle : held) EXPECT_EQ(os_close(handle), 0);
  EXPECT_EQ(listing(), std::vector<std::string>{"any.txt"}) << "a scratch file without a handle was left";
  EXPECT_TRUE(os_descriptors_spare(2));
  EXPECT_EQ(os_open(path("absent").c_str(), kOsRead), kOsNoHandle);
  EXPECT_FALSE(os_out_of_descriptors()) << "a missing file is the file's own fault";
}

// A position past what 32 bits hold is refused, not cut short.
TEST_F(Os, APositionPastTwoGigabytesIsRefused) {
  support::write_file(path("big.bin"), "x");
  std::filesystem::resize_file(path("big.bin"), uint64_t{3} << 30);  // sparse
  const int16_t handle = os_open(path("big.bin").c_str(), kOsRead);
  ASSERT_NE(handle, kOsNoHandle);
  EXPECT_EQ(os_seek(handle, 0, 2), -1);
  EXPECT_STREQ(os_error_text(), "Value too large for defined data type");
  EXPECT_EQ(os_seek(handle, 5, 0), 5);
  EXPECT_EQ(os_close(handle), 0);
}

// A sync that the system cannot make fails; one with nothing to write (a
// file opened to read, a pipe) succeeds; a folder that is not there cannot
// be synced.
TEST_F(Os, SyncsSayWhetherTheDataReachedTheDisk) {
  support::write_file(path("data.bin"), "x");
  const int16_t reader = os_open(path("data.bin").c_str(), kOsRead);
  const int16_t writer = os_open(path("data.bin").c_str(), kOsReadWrite);
  EXPECT_TRUE(os_sync(reader));
  EXPECT_TRUE(os_sync(writer));
  int16_t read_end = kOsNoHandle;
  int16_t write_end = kOsNoHandle;
  ASSERT_TRUE(os_pipe(read_end, write_end));
  EXPECT_EQ(os_write(write_end, "unread", 6), 6);
  EXPECT_TRUE(os_sync(write_end));  // at once: a pipe's bytes are for its reader, not a disk
  EXPECT_TRUE(os_sync_directory(path("data.bin").c_str()));
  EXPECT_FALSE(os_sync_directory(path("no/such/data.bin").c_str()));
  g_os_seam.syncs_left = 1;
  EXPECT_TRUE(os_sync(writer));
  EXPECT_FALSE(os_sync(writer));
  EXPECT_STREQ(os_error_text(), "Input/output error");
  EXPECT_FALSE(os_sync_directory(path("data.bin").c_str()));
  for (int16_t handle : {reader, writer, read_end, write_end}) EXPECT_EQ(os_close(handle), 0);
}

// A stream is opened only on what takes bytes straight through.
TEST_F(Os, AStreamOpensOnADeviceAndNeverOnAFile) {
#ifdef _WIN32
  const char* const device = "NUL";
#else
  const char* const device = "/dev/null";
#endif
  const int16_t stream = os_open_stream(device);
  ASSERT_NE(stream, kOsNoHandle);
  EXPECT_EQ(os_write(stream, "gone", 4), 4);
  EXPECT_EQ(os_close(stream), 0);
  support::write_file(path("plain.txt"), "kept");
  EXPECT_EQ(os_open_stream(path("plain.txt").c_str()), kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "Is no longer a FIFO or a character device");
  EXPECT_EQ(support::read_file(path("plain.txt")), "kept");
  EXPECT_EQ(os_open_stream(path("absent").c_str()), kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "No such file or directory");
}

// Stamps in several zones: the local time of the file's own date, by the
// rules of that date (in 2006 New York's summer time began in April, today
// in March; Sydney's ended a week late that year), both ways.
constexpr int64_t utc_seconds(int year, int month, int day, int hour, int minute) {
  // Days since 1970-01-01 of a civil date (months from March, so a leap day ends a year).
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const int64_t days = int64_t{era} * 146097 + day_of_era - 719468;
  return days * 86400 + hour * 3600 + minute * 60;
}

struct ZoneRow {
  const char* zone;
  int64_t utc;
  uint16_t time, date;
};
const ZoneRow kZoneRows[] = {
    {"UTC", utc_seconds(2021, 6, 15, 10, 0), pack_time(10, 0, 0), pack_date(2021, 6, 15)},
    {"Europe/Berlin", utc_seconds(2021, 6, 15, 10, 0), pack_time(12, 0, 0), pack_date(2021, 6, 15)},
    {"Europe/Berlin", utc_seconds(2021, 1, 15, 10, 0), pack_time(11, 0, 0), pack_date(2021, 1, 15)},
    {"America/New_York", utc_seconds(2006, 3, 20, 12, 0), pack_time(7, 0, 0), pack_date(2006, 3, 20)},
    {"America/New_York", utc_seconds(2021, 3, 20, 12, 0), pack_time(8, 0, 0), pack_date(2021, 3, 20)},
    {"America/New_York", utc_seconds(2021, 1, 1, 3, 0), pack_time(22, 0, 0), pack_date(2020, 12, 31)},
    {"Australia/Sydney", utc_seconds(2006, 4, 10, 12, 0), pack_time(22, 0, 0), pack_date(2006, 4, 10)},
    {"Australia/Sydney", utc_seconds(2021, 1, 15, 10, 0), pack_time(21, 0, 0), pack_date(2021, 1, 15)},
    {"Asia/Kolkata", utc_seconds(2021, 6, 15, 10, 0), pack_time(15, 30, 0), pack_date(2021, 6, 15)},
};

// The file's modification time in seconds since 1970, set and read past the layer.
#ifdef _WIN32
constexpr int64_t kTicksTo1970 = 116444736000000000LL;
bool set_utc_mtime(const std::string& name, int64_t seconds) {
  HANDLE file = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const auto ticks = static_cast<uint64_t>(seconds * 10000000 + kTicksTo1970);
  FILETIME stamp{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const bool set = SetFileTime(file, nullptr, nullptr, &stamp) != 0;
  CloseHandle(file);
  return set;
}
int64_t utc_mtime(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data) == 0) return -1;
  const uint64_t ticks =
      (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  return (static_cast<int64_t>(ticks) - kTicksTo1970) / 10000000;
}
#else
bool set_utc_mtime(const std::string& name, int64_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return utimensat(AT_FDCWD, name.c_str(), times, 0) == 0;
}
int64_t utc_mtime(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}
#endif

// The rows of one zone, run in the zone the process is in; what differs, one line a row.
std::string zone_mismatches(const std::string& zone, const std::string& file) {
  std::string said;
  for (const ZoneRow& row : kZoneRows) {
    if (zone != row.zone) continue;
    const std::string at = zone + " " + std::to_string(row.utc) + ": ";
    support::write_file(file, "x");
    if (!set_utc_mtime(file, row.utc)) return at + "the file's time cannot be set\n";
    const int16_t handle = os_open(file.c_str(), kOsReadWrite);
    uint16_t time = 0;
    uint16_t date = 0;
    if (!os_get_stamp(handle, time, date)) said += at + "no stamp\n";
    if (time != row.time || date != row.date)
      said += at + "read " + std::to_string(time) + " " + std::to_string(date) + ", not " +
              std::to_string(row.time) + " " + std::to_string(row.date) + "\n";
    if (!os_set_stamp(handle, row.time, row.date)) said += at + "not set\n";
    (void)os_close(handle);
    if (utc_mtime(file) != row.utc) said += at + "set as " + std::to_string(utc_mtime(file)) + "\n";
  }
  return said;
}

}  // namespace

#ifndef _WIN32
TEST_F(Os, StampsFollowTheZoneOfTheFilesOwnDate) {
  const char* saved = getenv("TZ");
  const std::string before = saved != nullptr ? saved : "";
  for (const ZoneRow& row : kZoneRows) {
    SCOPED_TRACE(row.zone);
    setenv("TZ", row.zone, 1);
    tzset();
    EXPECT_EQ(zone_mismatches(row.zone, path("stamped")), "");
  }
  if (saved != nullptr) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
#endif

// --- Windows cases of their own -----------------------------------------------------

#ifdef _WIN32
namespace {

std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring text(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), n);
  return text;
}

std::string utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

std::string env_text(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD n = GetEnvironmentVariableW(name, value, 4096);
  return n > 0 && n < 4096 ? utf8(value) : "";
}

// The roles a child plays: this test program started again with
// VORN_OS_CHILD=ROLE (and VORN_OS_ARG, a path) in its environment acts it
// before any test runs, and ends with its status.
int null_handles_role() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (GetStdHandle(which) != nullptr) return 30;  // not started as the case needs
  }
  os_start();
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR)
      return 31;
  }
  if (_fileno(stdin) != 0 || _fileno(stdout) != 1 || _fileno(stderr) != 2) return 32;
  char byte = 0;
  if (os_read(0, &byte, 1) != 0) return 33;  // NUL reads as an empty file
  os_put("out\n", 4);
  os_putc('!');
  os_put_err("err\n", 4);
  os_exit(0);  // 1 when what went to standard output was lost
}

// A console event as the system delivers one: its routine run on a thread
// of its own, which calls the handlers and, when none takes the event, ends
// the process.
HANDLE deliver_console_event(DWORD event) {
  auto* routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) return nullptr;
  return CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0,
                      nullptr);
}

int event_role(bool held) {
  os_start();
  const std::string listed = env_text(L"VORN_OS_ARG");
  if (os_scratch_add(listed.c_str()) == kOsNoScratch) return 40;
  if (held) os_signals_hold();
  HANDLE thread = deliver_console_event(CTRL_C_EVENT);
  if (thread == nullptr) return 41;
  if (held) {
    // Held off: the event waits, and the file stays, until the release.
    if (WaitForSingleObject(thread, 500) != WAIT_TIMEOUT) return 42;
    if (GetFileAttributesW(wide(listed).c_str()) == INVALID_FILE_ATTRIBUTES) return 43;
    support::write_file(listed + ".waited", "");  // the parent's sign that the event waited
    os_signals_release();
  }
  (void)WaitForSingleObject(thread, 30000);
  Sleep(30000);
  return 44;  // the event did not end the process
}

int lock_role() {
  os_start();
  const OsLock lock = os_lock_name(env_text(L"VORN_OS_ARG").c_str());
  if (lock.handle == kOsNoHandle) return 50;
  HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(env_text(L"VORN_OS_EVENT")).c_str());
  if (held == nullptr || SetEvent(held) == 0) return 51;
  Sleep(60000);  // until killed
  return 52;
}

int arguments_role() {
  char** argv = os_arguments(__argc, __argv);
  return __argc == 2 && std::string(argv[1]) == env_text(L"VORN_OS_ARG") ? 0 : 60;
}

// Bytes as written, CRs and LFs untouched, on both streams.
int streams_role() {
  os_start();
  os_put("a\nb\r\n\r\r\n", 8);
  os_putc('\n');
  os_put_err("err\n", 4);
  os_exit(0);
}

int child_role(const std::string& role) {
  if (role == "null-handles") return null_handles_role();
  if (role == "streams") return streams_role();
  if (role == "exit") {
    os_start();
    (void)os_scratch_add(env_text(L"VORN_OS_ARG").c_str());
    os_exit(3);
  }
  if (role == "event") return event_role(false);
  if (role == "held-event") return event_role(true);
  if (role == "lock") return lock_role();
  if (role == "arguments") return arguments_role();
  return 99;
}

struct ChildRole {
  ChildRole() {
    const std::string role = env_text(L"VORN_OS_CHILD");
    if (!role.empty()) ExitProcess(static_cast<UINT>(child_role(role)));
  }
};
const ChildRole g_child_role;

struct ChildOptions {
  std::string arg;                                         // VORN_OS_ARG
  std::vector<std::pair<std::wstring, std::wstring>> env;  // more variables
  bool null_handles = false;                               // standard handles NULL
  HANDLE out = nullptr;                                    // with err: standard output and error, inheritable
  HANDLE err = nullptr;
  std::wstring argument;  // one argument on the command line
};

// Starts this program again as a child in `role`; its process handle.
HANDLE start_child(const std::string& role, const ChildOptions& options) {
  std::vector<std::pair<std::wstring, std::wstring>> set = options.env;
  set.emplace_back(L"VORN_OS_CHILD", wide(role));
  set.emplace_back(L"VORN_OS_ARG", wide(options.arg));
  std::wstring block;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* at = inherited; *at != L'\0'; at += wcslen(at) + 1) {
    const std::wstring entry = at;
    bool replaced = false;
    for (const auto& [name, value] : set)
      replaced = replaced || _wcsnicmp(entry.c_str(), (name + L"=").c_str(), name.size() + 1) == 0;
    if (!replaced) block += entry + L'\0';
  }
  FreeEnvironmentStringsW(inherited);
  for (const auto& [name, value] : set) block += name + L"=" + value + L'\0';
  block += L'\0';
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(program) + L"\"";
  if (!options.argument.empty()) line += L" \"" + options.argument + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (options.null_handles) {
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three NULL, as a service or a GUI parent hands them down
  }
  if (options.out != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = options.out;
    startup.hStdError = options.err;
  }
  PROCESS_INFORMATION started{};
  if (CreateProcessW(program, line.data(), nullptr, nullptr, options.out != nullptr,
                     CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &started) == 0)
    return nullptr;
  CloseHandle(started.hThread);
  return started.hProcess;
}

// Its exit status, or -1 when it did not end within a minute (it is then killed).
int wait_child(HANDLE process) {
  if (process == nullptr) return -1;
  DWORD status = 0;
  if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
    (void)WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    return -1;
  }
  GetExitCodeProcess(process, &status);
  CloseHandle(process);
  return static_cast<int>(status);
}

int run_child(const std::string& role, const ChildOptions& options) {
  return wait_child(start_child(role, options));
}

}  // namespace

TEST_F(Os, NullStandardHandlesAreOpenedOnNul) {
  ChildOptions options;
  options.null_handles = true;
  EXPECT_EQ(run_child("null-handles", options), 0);
}

HANDLE inheritable_file(const std::string& name) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                     0, nullptr);
}

// The standard streams are binary: no CR is doubled and none is put before
// an LF, on standard output or standard error.
TEST_F(Os, StandardStreamsCarryTheBytesAsWritten) {
  ChildOptions options;
  options.out = inheritable_file(path("out"));
  options.err = inheritable_file(path("err"));
  ASSERT_NE(options.out, INVALID_HANDLE_VALUE);
  ASSERT_NE(options.err, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run_child("streams", options), 0);
  CloseHandle(options.out);
  CloseHandle(options.err);
  EXPECT_EQ(support::read_file(path("out")), std::string("a\nb\r\n\r\r\n\n"));
  EXPECT_EQ(support::read_file(path("err")), "err\n");
}

// What could not be written to standard output is noticed at the end: a
// line says so and the status becomes 1, as on Linux.
TEST_F(Os, ALostStandardOutputIsReported) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  ASSERT_NE(CreatePipe(&reading, &writing, &inherit, 0), 0);
  CloseHandle(reading);  // nobody reads: every write fails
  ChildOptions options;
  options.out = writing;
  options.err = inheritable_file(path("err"));
  EXPECT_EQ(run_child("streams", options), 1);
  CloseHandle(writing);
  CloseHandle(options.err);
  EXPECT_EQ(support::read_file(path("err")),
            "err\nos_test: standard output could not be written; what it shows is incomplete\n");
}

TEST_F(Os, ExitRemovesWhatIsStillListedInAChild) {
  ChildOptions options;
  options.arg = path("listed.tmp");
  support::write_file(options.arg, "scratch");
  EXPECT_EQ(run_child("exit", options), 3);
  EXPECT_FALSE(support::file_exists(options.arg));
}

// Ctrl-C, Ctrl-Break or a closed console: the listed files go and the
// process ends; held off, the event waits for the release.
TEST_F(Os, ConsoleEventsRemoveTheListedScratchFiles) {
  for (const char* role : {"event", "held-event"}) {
    SCOPED_TRACE(role);
    ChildOptions options;
    options.arg = path("listed.tmp");
    support::write_file(options.arg, "scratch");
    const int status = run_child(role, options);
    EXPECT_TRUE(status != -1 && (status < 40 || status > 44)) << "status " << status;
    EXPECT_FALSE(support::file_exists(options.arg));
    EXPECT_EQ(support::file_exists(options.arg + ".waited"), std::string(role) == "held-event");
    std::filesystem::remove(options.arg + ".waited");
  }
}

// The lock on Windows: busy for a second run in another process, no
// obstacle to anyone reading or writing the file itself (it locks a byte
// far past any data), and gone with a holder that is killed.
TEST_F(Os, ALockIsBusyElsewhereBlocksNoReaderAndDiesWithItsHolder) {
  const std::string name = path("ENGLISH.LCK");
  const std::wstring event_name = L"Local\\vorn-os-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_NE(held, nullptr);
  ChildOptions options;
  options.arg = name;
  options.env.emplace_back(L"VORN_OS_EVENT", event_name);
  HANDLE child = start_child("lock", options);
  ASSERT_NE(child, nullptr);
  HANDLE waits[] = {held, child};
  ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0) << "the child took no lock";
  const OsLock second = os_lock_name(name.c_str());
  EXPECT_TRUE(second.busy);
  EXPECT_EQ(second.handle, kOsNoHandle);
  const int16_t reader = os_open(name.c_str(), kOsReadWrite);
  ASSERT_NE(reader, kOsNoHandle);
  EXPECT_EQ(write_text(reader, "note"), 4);
  EXPECT_EQ(os_seek(reader, 0, 0), 0);
  EXPECT_EQ(read_all(reader), "note");
  EXPECT_EQ(os_close(reader), 0);
  EXPECT_EQ(support::read_file(name), "note");
  ASSERT_NE(TerminateProcess(child, 9), 0);
  EXPECT_EQ(wait_child(child), 9);
  CloseHandle(held);
  EXPECT_TRUE(support::file_exists(name)) << "a killed run leaves its file";
  OsLock again = os_lock_name(name.c_str());
  EXPECT_NE(again.handle, kOsNoHandle);
  EXPECT_FALSE(again.busy);
  os_unlock(again);
  EXPECT_FALSE(support::file_exists(name));
}

// A holder that removes its file while another handle still has it open
// leaves the file behind until that closes. A run that comes meanwhile
// finds it busy (Windows refuses to open it) or locks it (Wine opens it
// until its last handle closes): either way no two runs hold the lock at
// once, and the name is free once every handle is closed.
TEST_F(Os, ALockWhoseFileLingersAfterItsHolderHasOneHolderStill) {
  const std::string name = path("ENGLISH.LCK");
  OsLock first = os_lock_name(name.c_str());
  ASSERT_NE(first.handle, kOsNoHandle);
  const int16_t other = os_open(name.c_str(), kOsRead);  // a second run, just opening it
  ASSERT_NE(other, kOsNoHandle);
  os_unlock(first);
  OsLock meanwhile = os_lock_name(name.c_str());
  EXPECT_NE(meanwhile.handle != kOsNoHandle, meanwhile.busy) << os_error_text();
  if (meanwhile.handle != kOsNoHandle) {
    EXPECT_TRUE(os_lock_name(name.c_str()).busy);
    os_unlock(meanwhile);
  }
  EXPECT_EQ(os_close(other), 0);
  OsLock after = os_lock_name(name.c_str());
  EXPECT_NE(after.handle, kOsNoHandle);
  EXPECT_TRUE(os_lock_name(name.c_str()).busy);
  os_unlock(after);
  EXPECT_FALSE(support::file_exists(name));
}

// A finished output replaces its file while other handles hold that open:
// our own (opened with FILE_SHARE_DELETE) go on reading the old bytes; one
// that refused deletion keeps the file as it is, and the rename says so.
TEST_F(Os, ARenameReplacesAFileHeldOpen) {
  const std::string target = path("ENGLISH.SLN");
  support::write_file(target, "old");
  support::write_file(path("new.tmp"), "new");
  const int16_t held = os_open(target.c_str(), kOsRead);
  ASSERT_NE(held, kOsNoHandle);
  ASSERT_TRUE(os_rename(path("new.tmp").c_str(), target.c_str())) << os_error_text();
  EXPECT_EQ(support::read_file(target), "new");
  EXPECT_EQ(read_all(held), "old");
  EXPECT_EQ(os_close(held), 0);
  EXPECT_EQ(listing(), std::vector<std::string>{"ENGLISH.SLN"});

  support::write_file(path("newer.tmp"), "newer");
  HANDLE stubborn = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(stubborn, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(os_rename(path("newer.tmp").c_str(), target.c_str()));
  EXPECT_STREQ(os_error_text(), "Permission denied");
  CloseHandle(stubborn);
  EXPECT_EQ(support::read_file(target), "new");
  EXPECT_EQ(support::read_file(path("newer.tmp")), "newer");  // nothing moved
  EXPECT_TRUE(os_rename(path("newer.tmp").c_str(), target.c_str()));
  EXPECT_EQ(support::read_file(target), "newer");
}

// The device names Windows keeps in every folder open a console, a port or
// a printer (and may wait for one): refused as sources and outputs, in any
// spelling and as a folder too. NUL is the null device, as /dev/null is.
TEST_F(Os, ReservedDeviceNamesAreRefusedButNulIsTheNullDevice) {
  const char* const reserved[] = {"aux",     "AUX.c",  "aux.c",           "Con.txt", "con",      "prn.",
                                  "aux .c",  "com1",   "COM9.log",        "lpt1",    "Lpt3.x.y", "conin$",
                                  "CONOUT$", "com0.c", "LPT\xC2\xB9.txt", "aux/x.c", "nul/x.c",  "aux.d/x.c"};
  make_dir("auxdir");
  for (const char* name : reserved) {
    SCOPED_TRACE(name);
    const std::string full = path(name);
    EXPECT_EQ(os_open(full.c_str(), kOsRead), kOsNoHandle);
    EXPECT_STREQ(os_error_text(), "a device name reserved by Windows");
    EXPECT_EQ(os_create(full.c_str()), kOsNoHandle);
    char target[kOsPathBytes];
    char scratch[kOsPathBytes];
    EXPECT_EQ(os_replace_open(full.c_str(), target, kOsPathBytes, scratch, kOsPathBytes).handle, kOsNoHandle);
    EXPECT_EQ(os_lock_name(full.c_str()).handle, kOsNoHandle);
    EXPECT_FALSE(os_is_file(full.c_str()));
  }
  // Near misses are ordinary names.
  for (const char* name : {"auxiliary.c", "com10.c", "console.c", "lpt.c", "auxdir/file.c", "xaux.c"}) {
    SCOPED_TRACE(name);
    const int16_t handle = os_create(path(name).c_str());
    EXPECT_NE(handle, kOsNoHandle) << os_error_text();
    EXPECT_EQ(os_close(handle), 0);
  }
  for (const char* name : {"NUL", "nul", "nul.txt", "Nul.log"}) {
    SCOPED_TRACE(name);
    const std::string full = path(name);
    const int16_t out = os_create(full.c_str());
    ASSERT_NE(out, kOsNoHandle);
    EXPECT_EQ(write_text(out, "gone"), 4);
    EXPECT_EQ(os_seek(out, 0, 0), 0);
    EXPECT_EQ(read_all(out), "");
    EXPECT_EQ(os_close(out), 0);
    char target[kOsPathBytes];
    char scratch[kOsPathBytes];
    const OsReplacement direct = os_replace_open(full.c_str(), target, kOsPathBytes, scratch, kOsPathBytes);
    EXPECT_NE(direct.handle, kOsNoHandle);
    EXPECT_TRUE(direct.direct);
    EXPECT_EQ(os_close(direct.handle), 0);
    EXPECT_EQ(os_node(full.c_str()).kind, OsNodeKind::kCharDevice);
    EXPECT_FALSE(os_is_file(full.c_str()));
  }
  EXPECT_EQ(listing(),
            (std::vector<std::string>{"auxdir", "auxiliary.c", "com10.c", "console.c", "lpt.c", "xaux.c"}));
}

// A device other than NUL (under Wine, a Linux device node reached through
// the Z: drive) is written straight through, as nothing can be put in its
// place; a named pipe is refused as a FIFO is.
TEST_F(Os, AReplacementWritesADeviceStraightThroughAndRefusesAPipe) {
  char target[kOsPathBytes];
  char scratch[kOsPathBytes];
  const FifoName fifo(path("pipe"));
  EXPECT_EQ(os_replace_open(fifo.name.c_str(), target, kOsPathBytes, scratch, kOsPathBytes).handle,
            kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "Is a FIFO or a socket, not a file");
  make_dir("folder");
  EXPECT_EQ(os_replace_open(path("folder").c_str(), target, kOsPathBytes, scratch, kOsPathBytes).handle,
            kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "Is a directory");
  const char* const device = "Z:\\dev\\zero";
  HANDLE reached =
      CreateFileA(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (reached == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no device beside NUL here (Wine's Z: drive)";
  CloseHandle(reached);
  const OsReplacement direct = os_replace_open(device, target, kOsPathBytes, scratch, kOsPathBytes);
  ASSERT_NE(direct.handle, kOsNoHandle) << os_error_text();
  EXPECT_TRUE(direct.direct);
  EXPECT_STREQ(scratch, "");
  EXPECT_EQ(os_close(direct.handle), 0);
  // A device that is always full says so in Linux's words.
  const int16_t full = os_open("Z:\\dev\\full", kOsWrite);
  ASSERT_NE(full, kOsNoHandle);
  EXPECT_EQ(os_write(full, "x", 1), 0);
  EXPECT_STREQ(os_error_text(), "No space left on device");
  EXPECT_EQ(os_close(full), 0);
}

// Paths longer than the 260 characters of the old calls, absolute and
// relative, through every call that takes a name.
TEST_F(Os, LongPathsWork) {
  const std::string folder(120, 'd');
  const std::string file = std::string(150, 'f') + ".txt";
  std::wstring long_folder = L"\\\\?\\" + wide(dir_.path()) + L"\\" + wide(folder);
  std::replace(long_folder.begin(), long_folder.end(), L'/', L'\\');
  ASSERT_NE(CreateDirectoryW(long_folder.c_str(), nullptr), 0);
  const std::string relative = folder + "/" + file;
  std::string absolute = path(relative);
  ASSERT_GT(absolute.size(), 300u);
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_NE(SetCurrentDirectoryW(wide(dir_.path()).c_str()), 0);
  for (const std::string& name : {absolute, relative}) {
    SCOPED_TRACE(name.size());
    int16_t handle = os_create(name.c_str());
    ASSERT_NE(handle, kOsNoHandle) << os_error_text();
    EXPECT_EQ(write_text(handle, "long"), 4);
    EXPECT_EQ(os_close(handle), 0);
    handle = os_open(name.c_str(), kOsRead);
    ASSERT_NE(handle, kOsNoHandle);
    EXPECT_EQ(read_all(handle), "long");
    EXPECT_EQ(os_close(handle), 0);
    EXPECT_TRUE(os_is_file(name.c_str()));
    EXPECT_EQ(os_node(name.c_str()).kind, OsNodeKind::kRegular);
    char target[kOsPathBytes];
    char scratch[kOsPathBytes];
    const OsReplacement made = os_replace_open(name.c_str(), target, kOsPathBytes, scratch, kOsPathBytes);
    ASSERT_NE(made.handle, kOsNoHandle) << os_error_text();
    EXPECT_EQ(write_text(made.handle, "longer"), 6);
    EXPECT_EQ(os_close(made.handle), 0);
    ASSERT_TRUE(os_scratch_rename(made.scratch_slot, target));
    Listed names;
    ASSERT_TRUE(os_list_directory(folder.c_str(), note_name, &names));
    EXPECT_EQ(names.names, std::vector<std::string>{file});
    ASSERT_TRUE(os_rename(name.c_str(), (name + ".2").c_str()));
    handle = os_open((name + ".2").c_str(), kOsRead);
    EXPECT_EQ(read_all(handle), "longer");
    EXPECT_EQ(os_close(handle), 0);
    EXPECT_TRUE(os_remove((name + ".2").c_str()));
  }
  SetCurrentDirectoryW(before);
}

// Names outside the ANSI code page (Cyrillic, CJK, Greek) reach the disk as
// the characters they are, and come back from a listing in UTF-8; the
// command line brings them in as UTF-8 too.
TEST_F(Os, NamesOutsideTheAnsiCodePageWork) {
  // Names are UTF-8 inside: bytes that are none reach no file.
  EXPECT_EQ(os_create(path("fran\xE7"
                           "ais.lxt")
                          .c_str()),
            kOsNoHandle);
  EXPECT_STREQ(os_error_text(), "Invalid or incomplete multibyte or wide character");
  struct Row {
    const char* name;
    const wchar_t* on_disk;
  };
  const Row rows[] = {
      {"\xD1\x8F\xD0\xB7\xD1\x8B\xD0\xBA.lxt", L"\x044F\x0437\x044B\x043A.lxt"},
      {"\xE8\xA8\x80\xE8\xAA\x9E.SLN", L"\x8A00\x8A9E.SLN"},
      {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.c",
       L"\x0395\x03BB\x03BB\x03B7\x03BD\x03B9\x03BA\x03AC.c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = path(row.name);
    int16_t handle = os_create(name.c_str());
    ASSERT_NE(handle, kOsNoHandle) << os_error_text();
    EXPECT_EQ(write_text(handle, row.name), strlen(row.name));
    EXPECT_EQ(os_close(handle), 0);
    const std::wstring on_disk = wide(dir_.path()) + L"\\" + row.on_disk;
    EXPECT_NE(GetFileAttributesW(on_disk.c_str()), INVALID_FILE_ATTRIBUTES) << "not under its own characters";
    handle = os_open(name.c_str(), kOsRead);
    EXPECT_EQ(read_all(handle), row.name);
    EXPECT_EQ(os_close(handle), 0);
    Listed names;
    ASSERT_TRUE(os_list_directory(dir_.path().c_str(), note_name, &names));
    EXPECT_EQ(names.names, std::vector<std::string>{row.name});
    char scratch[kOsPathBytes];
    ASSERT_TRUE(os_temp_create(scratch, kOsPathBytes, name.c_str()));
    EXPECT_EQ(std::string(scratch).substr(0, name.size()), name);
    ASSERT_TRUE(os_rename(scratch, name.c_str()));  // an empty file in its place
    EXPECT_TRUE(os_remove(name.c_str()));
    ChildOptions options;
    options.arg = row.name;
    options.argument = row.on_disk;
    EXPECT_EQ(run_child("arguments", options), 0) << "the argument did not arrive as UTF-8";
  }
}

TEST_F(Os, StampsFollowTheZoneOfTheFilesOwnDate) {
  // The zone of a process is fixed at its start (under Wine from TZ, which a
  // child started from here does not get): ctest runs this case once a zone
  // with TZ set (Os.StampsInZone.*).
  const std::string zone = env_text(L"TZ");
  const bool known = std::any_of(std::begin(kZoneRows), std::end(kZoneRows),
                                 [&](const ZoneRow& row) { return zone == row.zone; });
  if (!known)
    GTEST_SKIP() << "TZ names none of the zones of the table; ctest runs it in each (Os.StampsInZone.*)";
  EXPECT_EQ(zone_mismatches(zone, path("stamped")), "");
}

// Scratch files go to TMPDIR first, as on Linux, then TMP, then TEMP.
TEST_F(Os, TempFilesGoWhereTmpdirSays) {
  for (const char* sub : {"a", "b", "c"}) make_dir(sub);
  const wchar_t* const names[] = {L"TMPDIR", L"TMP", L"TEMP"};
  std::wstring saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    wchar_t value[4096];
    const DWORD n = GetEnvironmentVariableW(names[i], value, 4096);
    had[i] = n > 0 && n < 4096;
    saved[i] = had[i] ? value : L"";
    SetEnvironmentVariableW(names[i], wide(path(i == 0 ? "a" : i == 1 ? "b" : "c")).c_str());
  }
  for (const char* expected : {"a", "b", "c"}) {
    SCOPED_TRACE(expected);
    char made[kOsPathBytes];
    ASSERT_TRUE(os_temp_create(made, kOsPathBytes, nullptr));
    const std::string folder = path(expected);
    EXPECT_EQ(std::string(made).substr(0, folder.size() + 1), folder + "\\");
    EXPECT_TRUE(os_remove(made));
    SetEnvironmentVariableW(expected[0] == 'a' ? L"TMPDIR" : L"TMP", nullptr);  // the next one's turn
  }
  for (int i = 0; i < 3; ++i) SetEnvironmentVariableW(names[i], had[i] ? saved[i].c_str() : nullptr);
}

// What a replaced file carries over on Windows: its hidden and system marks.
TEST_F(Os, AReplacementKeepsTheMarksWindowsGivesAFile) {
  const std::string name = path("TABLE");
  support::write_file(name, "old");
  ASSERT_NE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0);
  char target[kOsPathBytes];
  char scratch[kOsPathBytes];
  const OsReplacement made = os_replace_open(name.c_str(), target, kOsPathBytes, scratch, kOsPathBytes);
  ASSERT_NE(made.handle, kOsNoHandle) << os_error_text();
  EXPECT_EQ(write_text(made.handle, "new"), 3);
  EXPECT_EQ(os_close(made.handle), 0);
  ASSERT_TRUE(os_scratch_rename(made.scratch_slot, target)) << os_error_text();
  EXPECT_EQ(support::read_file(name), "new");
  const DWORD kept = GetFileAttributesA(name.c_str());
  EXPECT_NE(kept & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(kept & FILE_ATTRIBUTE_SYSTEM, 0u);
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A console shows UTF-8 as characters when its output code page is UTF-8.
TEST_F(Os, TheConsoleCodePageSaysWhetherTextIsUtf8) {
  const UINT before = GetConsoleOutputCP();
  if (SetConsoleOutputCP(65001) == 0) GTEST_SKIP() << "no console to set a code page on";
  EXPECT_TRUE(os_locale_utf8());
  ASSERT_NE(SetConsoleOutputCP(437), 0);
  EXPECT_EQ(os_locale_utf8(), GetACP() == 65001);
  SetConsoleOutputCP(before);
}
#endif
