// Unit tests of the -o output: real files, links, FIFOs, device nodes and
// pipes in a fresh directory, and the platform seam's short writes, refused
// closes and failed reads. On Windows the cases of POSIX things (modes,
// owners, FIFOs, sockets, device nodes, /dev/fd of a pipe) are skipped, each
// saying so, and NUL stands for the character device.
#include "output.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "reset.h"
#include "status.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

const std::string kNew = "the new bytes\r\n";

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override { lib_reset(); }
  void TearDown() override { os_seam_reset(); }
  support::TempDir dir;
  Output out;
};

// prepare, open, write, commit; the status of prepare, or 0 and whether the commit held.
struct Result {
  int prepared = -1;
  bool opened = false;
  bool committed = false;
};

Result write_output(Output& out, const std::string& name, const std::vector<std::string>& inputs = {}) {
  std::vector<const char*> names;
  for (const std::string& input : inputs) names.push_back(input.c_str());
  Result r;
  r.prepared = output_prepare(out, name.c_str(), names);
  if (r.prepared != kToolOk) return r;
  r.opened = output_open(out);
  if (!r.opened) return r;
  (void)output_write(out, kNew.data(), kNew.size());
  r.committed = output_commit(out);
  return r;
}

std::vector<std::string> names_in(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(OutputTest, ARegularFileIsReplacedInOneStepKeepingItsMode) {
  const std::string file = dir.file("out.po");
  support::write_file(file, "old");
  const OsNode before = os_node(file.c_str());
#ifndef _WIN32  // Windows keeps only a read-only mark, which a file written to does not carry
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
#endif
  const Result r = write_output(out, file);
  ASSERT_TRUE(r.committed);
  EXPECT_EQ(support::read_file(file), kNew);
  const OsNode after = os_node(file.c_str());
#ifndef _WIN32
  EXPECT_EQ(after.mode & 07777, 0640u);
#endif
  EXPECT_NE(after.inode, before.inode);  // a new file renamed over it, never written in place
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.po"});
}

TEST_F(OutputTest, ANewFileHasTheModeOfACreatedOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no umask and no mode bits beyond read-only";
#else
  const mode_t mask = umask(022);
  const Result r = write_output(out, dir.file("new.po"));
  umask(mask);
  ASSERT_TRUE(r.committed);
  EXPECT_EQ(support::read_file(dir.file("new.po")), kNew);
  EXPECT_EQ(fs::status(dir.file("new.po")).permissions(), static_cast<fs::perms>(0644));
#endif
}

// A name that differs from the file only in case means that file, as every
// other name the tools open does.
TEST_F(OutputTest, ANameInAnotherCaseReplacesTheFileAsSpelledOnDisk) {
  support::write_file(dir.file("OUT.LXT"), "old");
  ASSERT_TRUE(write_output(out, dir.file("out.lxt")).committed);
  EXPECT_EQ(support::read_file(dir.file("OUT.LXT")), kNew);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"OUT.LXT"});
}

struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link name (in dir) -> its text
  std::string target;                                      // the file it finally leads to, under dir
  bool target_exists = true;
};

TEST_F(OutputTest, ALinkStaysALinkAndItsTargetIsReplacedInItsDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need a privilege a user seldom has, and Wine makes Unix ones";
#else
  const std::vector<LinkCase> cases = {
      {.name = "into another directory", .links = {{"out.po", "sub/real.po"}}, .target = "sub/real.po"},
      {.name = "a chain, each link relative to its own directory",
       .links = {{"out.po", "sub/hop"}, {"sub/hop", "../other/real.po"}},
       .target = "other/real.po"},
      {.name = "absolute", .links = {{"out.po", "@/sub/real.po"}}, .target = "sub/real.po"},
      {.name = "to a file not there yet",
       .links = {{"out.po", "sub/fresh.po"}},
       .target = "sub/fresh.po",
       .target_exists = false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir d;
    fs::create_directory(d.file("sub"));
    fs::create_directory(d.file("other"));
    if (c.target_exists) support::write_file(d.file(c.target), "old");
    for (const auto& [link, text] : c.links) {
      const std::string to = text[0] == '@' ? d.path() + text.substr(1) : text;
      ASSERT_EQ(symlink(to.c_str(), d.file(link).c_str()), 0);
    }
    Output o;
    ASSERT_TRUE(write_output(o, d.file("out.po")).committed);
    EXPECT_EQ(support::read_file(d.file(c.target)), kNew);
    for (const auto& [link, text] : c.links) EXPECT_TRUE(fs::is_symlink(d.file(link))) << link;
    EXPECT_EQ(names_in(d.file("sub")).size() + names_in(d.file("other")).size(), c.links.size());
  }
#endif
}

// A stream's reader sees the bytes only at the commit, all of them.
TEST_F(OutputTest, AFifoIsWrittenStraightThroughAndStaysAFifo) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFOs in the file system";
#else
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int keep = open(fifo.c_str(), O_RDWR);  // a writer of ours: the reader never waits for ever
  const int in = open(fifo.c_str(), O_RDONLY);
  std::string got;
  std::thread reader([&] {
    char buf[256];
    for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  const Result r = write_output(out, fifo);
  close(keep);
  reader.join();
  close(in);
  EXPECT_TRUE(r.committed);
  EXPECT_EQ(got, kNew);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"pipe"});
#endif
}

TEST_F(OutputTest, OwnDescriptorsAreWrittenStraightThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no /dev/fd: there the name stands only for the standard handles";
#else
  for (const char* spelling : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(spelling);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Output o;
    const Result r = write_output(o, spelling + std::to_string(ends[1]));
    close(ends[1]);
    std::string got(64, '\0');
    got.resize(static_cast<size_t>(read(ends[0], got.data(), got.size())));
    close(ends[0]);
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(got, kNew);
  }
  // A regular file behind a descriptor is written at its offset, not replaced.
  const std::string file = dir.file("log");
  support::write_file(file, "kept:");
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_output(out, "/dev/fd/" + std::to_string(fd)).committed);
  close(fd);
  EXPECT_EQ(support::read_file(file), "kept:" + kNew);
#endif
}

// Device nodes of our own, made in the test's directory: the null device
// takes everything and stays a device; the full one refuses every write.
TEST_F(OutputTest, ACharacterDeviceIsWrittenStraightThrough) {
#ifdef _WIN32
  // NUL, the one device the tools write to there; Windows has no full device.
  EXPECT_TRUE(write_output(out, "NUL").committed);
  EXPECT_TRUE(names_in(dir.path()).empty());
#else
  const std::string null_node = dir.file("null");
  const std::string full_node = dir.file("full");
  if (mknod(null_node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full_node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here (not root)";
  EXPECT_TRUE(write_output(out, null_node).committed);
  EXPECT_TRUE(fs::is_character_file(null_node));
  Output full;
  const Result r = write_output(full, full_node);
  EXPECT_TRUE(r.opened);
  EXPECT_FALSE(r.committed);
  EXPECT_TRUE(fs::is_character_file(full_node));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"full", "null"}));
#endif
}

// A name that is no longer a stream when it is opened (it was swapped for a
// file since it was looked at) is not written in place.
TEST_F(OutputTest, AStreamOpenRefusesWhatIsNoStream) {
  support::write_file(dir.file("file"), "old");
  EXPECT_EQ(os_open_stream(dir.file("file").c_str()), kOsNoHandle);
  EXPECT_EQ(support::read_file(dir.file("file")), "old");
}

struct RefusedCase {
  const char* name;
  std::string output;               // under dir
  std::vector<std::string> inputs;  // under dir
};

TEST_F(OutputTest, RefusedBeforeAnythingIsOpened) {
  support::write_file(dir.file("de.lxt"), "old");
  fs::create_directory(dir.file("folder"));
  std::vector<RefusedCase> cases = {
      {.name = "a directory", .output = "folder", .inputs = {}},
      {.name = "the input itself", .output = "de.lxt", .inputs = {"en.lxt", "de.lxt"}},
      {.name = "the input spelled otherwise", .output = "folder/../DE.LXT", .inputs = {"./de.lxt"}},
  };
  std::vector<std::string> made = {"de.lxt", "folder"};
#ifndef _WIN32  // links and sockets: POSIX's
  ASSERT_EQ(link(dir.file("de.lxt").c_str(), dir.file("hard.lxt").c_str()), 0);
  ASSERT_EQ(symlink("de.lxt", dir.file("soft.lxt").c_str()), 0);
  ASSERT_EQ(symlink("folder", dir.file("to-folder").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", dir.file("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", dir.file("loop-b").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir.file("sock");
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, sock_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  cases.insert(cases.end(),
               {
                   {.name = "a link to a directory", .output = "to-folder", .inputs = {}},
                   {.name = "a loop of links", .output = "loop-a", .inputs = {}},
                   {.name = "a socket", .output = "sock", .inputs = {}},
                   {.name = "the input through a hard link", .output = "hard.lxt", .inputs = {"de.lxt"}},
                   {.name = "the input through a symbolic link", .output = "soft.lxt", .inputs = {"de.lxt"}},
               });
  made = {"de.lxt", "folder", "hard.lxt", "loop-a", "loop-b", "sock", "soft.lxt", "to-folder"};
#endif
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> inputs;
    for (const std::string& input : c.inputs) inputs.push_back(dir.file(input));
    Output o;
    EXPECT_EQ(write_output(o, dir.file(c.output), inputs).prepared, kToolCannotWrite);
  }
#ifndef _WIN32
  close(sock);
#endif
  EXPECT_EQ(support::read_file(dir.file("de.lxt")), "old");
  EXPECT_TRUE(fs::is_empty(dir.file("folder")));
  EXPECT_EQ(names_in(dir.path()), made);
  // Inputs that are other files, or not there at all, are no reason to refuse.
  EXPECT_TRUE(
      write_output(out, dir.file("new.lxt"), {dir.file("de.lxt"), dir.file("missing.lxt")}).committed);
}

// A signal that comes just as the private scratch file of a stream is made
// still finds it listed: the clean-up takes it away before the signal ends
// the run.
TEST_F(OutputTest, ASignalAsTheScratchFileIsMadeLeavesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX signals; a console event reaches a process on a thread of its own";
#else
  const std::string tmp = dir.file("tmp");
  fs::create_directory(tmp);
  EXPECT_EXIT(
      {
        setenv("TMPDIR", tmp.c_str(), 1);
        g_os_seam.temp_made = [] { raise(SIGHUP); };
        Output o;
        (void)write_output(o, "/dev/null");
        _exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
#endif
}

// A name that leads nowhere is refused with the system's reason for it, not
// a guess at one.
TEST_F(OutputTest, ANameThatLeadsNowhereSaysWhy) {
  struct Row {
    const char* name;
    std::string output;
    const char* reason;
  };
  std::vector<Row> rows = {{"a missing folder", dir.file("no/such/page.html"), "No such file or directory"}};
#ifndef _WIN32  // links: POSIX's
  ASSERT_EQ(symlink("loop-b", dir.file("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", dir.file("loop-b").c_str()), 0);
  rows.push_back({"a loop of links", dir.file("loop-a"), "Too many levels of symbolic links"});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Output o;
    ::testing::internal::CaptureStderr();
    const int prepared = write_output(o, row.output).prepared;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(prepared, kToolCannotWrite);
    EXPECT_NE(err.find(row.output + ": " + row.reason + "; nothing is read or written"), std::string::npos)
        << err;
  }
}

#ifdef _WIN32
// A device name Windows reserves is refused as what it is, whatever its
// extension or folder; NUL alone is taken (ACharacterDeviceIsWrittenStraightThrough).
TEST_F(OutputTest, AReservedDeviceNameIsRefusedAsOne) {
  for (const std::string& name : {std::string("aux.po"), std::string("CON"), dir.file("com1.lxt")}) {
    SCOPED_TRACE(name);
    Output o;
    ::testing::internal::CaptureStderr();
    const int prepared = write_output(o, name).prepared;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(prepared, kToolCannotWrite);
    EXPECT_NE(err.find(name + ": is a device name reserved by Windows; nothing is read or written"),
              std::string::npos)
        << err;
  }
}
#endif

struct FaultCase {
  const char* name;
  OsSeam seam;
  bool directory_in_the_way = false;  // the output becomes a directory while the run writes
};

// Each failure of the write path leaves the old file as it was and no
// scratch file behind.
TEST_F(OutputTest, AFailedWriteSyncCloseOrRenameLeavesTheOldFile) {
  const std::vector<FaultCase> cases = {
      {.name = "a short write", .seam = {.write_budget = 3}},
      {.name = "nothing written", .seam = {.write_budget = 0}},
      {.name = "a refused close", .seam = {.refuse_close = true}},
      {.name = "a failed rename", .seam = {}, .directory_in_the_way = true},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir d;
    const std::string file = d.file("out.po");
    support::write_file(file, "old");
    Output o;
    ASSERT_EQ(output_prepare(o, file.c_str(), {}), kToolOk);
    ASSERT_TRUE(output_open(o));
    if (c.directory_in_the_way) {
      fs::remove(file);
      fs::create_directory(file);
      support::write_file(d.file("out.po/inside"), "x");
    }
    g_os_seam = c.seam;
    (void)output_write(o, kNew.data(), kNew.size());
    EXPECT_FALSE(output_commit(o));
    os_seam_reset();
    if (!c.directory_in_the_way) {
      EXPECT_EQ(support::read_file(file), "old");
    }
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"out.po"});
  }
}

TEST_F(OutputTest, ARunThatGivesUpLeavesNothing) {
  support::write_file(dir.file("out.po"), "old");
  ASSERT_EQ(output_prepare(out, dir.file("out.po").c_str(), {}), kToolOk);
  ASSERT_TRUE(output_open(out));
  (void)output_write(out, kNew.data(), kNew.size());
  output_discard(out);
  output_discard(out);
  EXPECT_EQ(support::read_file(dir.file("out.po")), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.po"});
}

// The copy into a stream checks its reads: a failed read of the scratch
// file is a failed commit, never a quietly short output.
TEST_F(OutputTest, AFailedReadOfTheScratchFileFailsTheCopy) {
#ifdef _WIN32
  const std::string name = "NUL";  // a stream there too
#else
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string name = "/dev/fd/" + std::to_string(ends[1]);  // the output keeps the name, not a copy
#endif
  ASSERT_EQ(output_prepare(out, name.c_str(), {}), kToolOk);
  ASSERT_TRUE(output_open(out));
  ASSERT_TRUE(output_write(out, kNew.data(), kNew.size()));
  g_os_seam.read_error_at = 4;
  EXPECT_FALSE(output_commit(out));
#ifndef _WIN32
  close(ends[1]);
  close(ends[0]);
#endif
}

TEST_F(OutputTest, OwnerAndGroupAreKept) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no owner and group numbers";
#else
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const std::string file = dir.file("theirs.po");
  support::write_file(file, "old");
  ASSERT_EQ(chown(file.c_str(), 1234, 4321), 0);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(write_output(out, file).committed);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 4321u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(support::read_file(file), kNew);
#endif
}

}  // namespace
