// scripts/setup.sh over a PATH that holds only stub programs, so each run
// sees a machine of the test's making: which programs are there, whether it
// runs as root, whether sudo asks for a password, and an apt-get that only
// records what it was asked. The header probes (GoogleTest, libgettextpo)
// see this machine's real /usr/include.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kScript = SETUP_SCRIPT;

struct Machine {
  bool root = true;
  bool sudo_without_password = false;
  bool apt = true;
  std::vector<std::string> present;  // stub programs that answer probes
};

// A stub that records its name and arguments, one line a call, and exits 0.
void stub(const support::TempDir& dir, const std::string& name, const std::string& body = "") {
  const std::string path = dir.file("bin/" + name);
  support::write_file(path, "#!/bin/sh\necho \"" + name + " $*\" >>\"" + dir.file("calls") + "\"\n" + body);
  chmod(path.c_str(), 0755);
}

support::RunResult run_setup(const support::TempDir& dir, const Machine& m,
                             const std::vector<std::string>& args) {
  std::filesystem::create_directories(dir.file("bin"));
  for (const char* tool : {"sh", "cat", "true"})
    std::filesystem::create_symlink("/bin/" + std::string(tool), dir.file("bin/" + std::string(tool)));
  stub(dir, "id", m.root ? "echo 0\n" : "echo 1000\n");
  if (!m.root) stub(dir, "sudo", m.sudo_without_password ? "shift\nexec \"$@\"\n" : "exit 1\n");
  if (m.apt) stub(dir, "apt-get");
  for (const std::string& name : m.present) stub(dir, name);
  std::vector<std::string> words = {"PATH=" + dir.file("bin"), "/bin/sh", kScript};
  words.insert(words.end(), args.begin(), args.end());
  return support::run("/usr/bin/env", words);
}

// What the build group lacks on these stubs besides the three programs: the
// PO library's header, where this machine has none.
std::string po_missing_line() {
  return support::file_exists("/usr/include/gettext-po.h")
             ? ""
             : "  libgettextpo-dev: gettext's PO library: langtool po reads and writes PO files with it "
               "(left out "
               "without it)\n";
}
const std::string kCompilers =
    "  g++: the C++20 compiler\n"
    "  cmake: configures the build and runs the tests (ctest)\n"
    "  make: the build tool CMake writes for by default\n";

TEST(Setup, InstallsNothingWhenAllIsThere) {
  if (!po_missing_line().empty()) GTEST_SKIP() << "this machine has no libgettextpo-dev to find";
  support::TempDir dir;
  const auto r = run_setup(dir, Machine{.present = {"g++", "cmake", "make"}}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "setup: everything needed (build) is installed; nothing to do\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(support::file_exists(dir.file("calls"))) << "no program may run";
}

TEST(Setup, SaysWhatItInstallsAndWhyThenRunsAptGet) {
  support::TempDir dir;
  const auto r = run_setup(dir, Machine{}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "setup: installing what is missing (build):\n" + kCompilers + po_missing_line() +
                       "setup: done\n");
  const std::string packages =
      po_missing_line().empty() ? "g++ cmake make" : "g++ cmake make libgettextpo-dev";
  EXPECT_EQ(support::read_file(dir.file("calls")),
            "id -u\napt-get update -qq\napt-get install -y -qq " + packages + "\n");
}

// The Windows group: what the cross build needs besides the build group, on
// its own; and in CI's set, where dpkg-dev, which the tests' group needs too,
// is asked for once. Wine's 64-bit loader is probed at its path on this
// machine, not on the stubs' PATH.
TEST(Setup, TheWindowsGroupOnItsOwnAndInCi) {
  const bool have_wine64 = support::file_exists("/usr/lib/wine/wine64");
  std::string windows = "g++-mingw-w64-x86-64-posix wine ";
  windows += have_wine64 ? "dpkg-dev groff-base" : "wine64 dpkg-dev groff-base";
  const std::string po = po_missing_line().empty() ? "" : " libgettextpo-dev";
  {
    support::TempDir dir;
    const auto r = run_setup(dir, Machine{.present = {"g++", "cmake", "make"}}, {"--windows"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(support::read_file(dir.file("calls")),
              "id -u\napt-get update -qq\napt-get install -y -qq" + po + " " + windows + "\n");
    EXPECT_NE(r.out.find("  groff-base: renders the man pages as text for the Windows zip\n"),
              std::string::npos)
        << r.out;
  }
  {
    support::TempDir dir;
    // (npm ci in tests/browser may then stop it: the stubs bring no npm.)
    const auto r = run_setup(dir, Machine{.present = {"g++", "cmake", "make"}}, {"--ci"});
    const std::string calls = support::read_file(dir.file("calls"));
    const std::string install = calls.substr(calls.find("apt-get install"));
    EXPECT_NE(install.find(" dpkg-dev "), std::string::npos) << install;
    EXPECT_EQ(install.find(" dpkg-dev "), install.rfind(" dpkg-dev ")) << install;
    EXPECT_NE(install.find(" " + windows.substr(0, windows.find(' ')) + " "), std::string::npos) << install;
    EXPECT_EQ(r.out.find("dpkg-dev:"), r.out.rfind("dpkg-dev:")) << r.out;
  }
}

TEST(Setup, StopsWhereItCannotInstall) {
  struct Row {
    const char* what;
    Machine machine;
    std::string err;    // its first line
    std::string calls;  // what ran
  };
  const std::vector<Row> rows = {
      {"no apt-get", Machine{.apt = false, .present = {}},
       "setup: no apt-get here; install these packages (or your system's equivalents) and run again: g++ "
       "cmake make",
       "id -u\n"},
      {"sudo would ask for a password", Machine{.root = false, .present = {}},
       "setup: installing needs root, and sudo would ask for a password; run this, then run setup again:",
       "id -u\nsudo -n true\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    support::TempDir dir;
    const auto r = run_setup(dir, row.machine, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), row.err);
    EXPECT_EQ(support::read_file(dir.file("calls")), row.calls) << "apt-get must not run";
  }
}

TEST(Setup, GoesThroughSudoWhenNotRoot) {
  support::TempDir dir;
  const auto r = run_setup(dir, Machine{.root = false, .sudo_without_password = true, .present = {}}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string calls = support::read_file(dir.file("calls"));
  EXPECT_NE(calls.find("sudo -n apt-get install -y -qq g++ cmake make"), std::string::npos) << calls;
}

TEST(Setup, AnUnknownWordOrASecondOneIsAUsageError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--everything"}, {"--tests", "--ci"}}) {
    SCOPED_TRACE(args[0]);
    support::TempDir dir;
    const auto r = run_setup(dir, Machine{}, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: scripts/setup.sh [--tests | --windows | --ci | --bench | --list]\n");
    EXPECT_FALSE(support::file_exists(dir.file("calls")));
  }
}

}  // namespace
