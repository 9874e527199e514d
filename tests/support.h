// Test helpers: a fresh temporary directory per test, whole-file reads and
// writes, and a child run of a built program with its output captured.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model.h"

namespace support {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // "" when missing
bool file_exists(const std::string& path);
std::string data_file(const std::string& name);  // bytes of tests/data/NAME
std::string crlf(const std::string& text);       // LF -> CR LF

struct RunOptions {
  std::string cwd;               // working directory of the child ("" = current)
  int64_t file_size_limit = -1;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored; -1 = none
                                 // (standard output then comes through a pipe, whole)
  std::string stdin_bytes;       // fed to the child's standard input
  int timeout_seconds = 0;       // kill the child (SIGKILL) when it runs longer; 0 = wait for ever
  std::string stdout_path;       // standard output goes to this file (e.g. /dev/full), not captured
  std::vector<int> closed;       // descriptors among 0, 1, 2 closed when the program starts
};

struct RunResult {
  int status = -1;         // exit status, or 128 + signal number
  std::string out;         // standard output
  std::string err;         // standard error
  bool timed_out = false;  // killed at the timeout (status is then 128 + SIGKILL)
};

// Runs `program` with `args`. A Windows program (a path ending in .exe)
// starts through Wine; every child then has Wine's settings in its
// environment, so a shell that a test starts can start one too.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

bool is_windows_program(const std::string& program);

// The words that start `program` from another program (env, unshare): the
// program itself, or Wine and the program.
std::vector<std::string> command(const std::string& program);

// The same as the first words of a shell command line, quoted.
std::string shell_command(const std::string& program);

// A run with its working directory `dir` and a timeout (60 seconds unless the
// options say otherwise), so that a program that hangs fails its test and not
// the whole suite.
RunResult run_in(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                 RunOptions options = {});

// The cause a program names for a write past the file-size limit
// (RunOptions::file_size_limit): EFBIG on Linux. Wine hands a Windows
// program ERROR_GEN_FAILURE for it, which the programs call an I/O error,
// as for any write the disk refuses without saying why.
inline const std::string kFileTooLarge(VORN_E2E_WINDOWS ? "Input/output error" : "File too large");

// Why a case with a symbolic link has no meaning for the Windows programs.
inline const std::string kUnixLink =
    "a Unix symbolic link is no Windows link: Wine shows the program the file it leads to, or none";

// The system file vorn.sys as the compiler accepts it (version 12, revision 21).
inline const std::string kAcceptedSystemFile("\x0C\x15", 2);

// Where an end-to-end test runs the built programs: a fresh directory,
// files put in it and read back, each run through run_in with its working
// directory there unless the options name another.
class Sandbox {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  void write(const std::string& name, const std::string& bytes) const;  // makes its folders
  std::string read(const std::string& name) const;                      // "" when missing
  void put_system_file() const;                                         // vorn.sys, accepted
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                RunOptions options = {}) const;

 private:
  TempDir dir_;
};

// A long expected output, kept in tests/data/expected/NAME rather than in
// the test's code: the test fails when actual differs from it. With
// VORN_REWRITE_EXPECTED=1 in the environment the file is written from actual
// instead, for a change that means to alter the output (review the diff).
void expect_as_in_file(const std::string& name, const std::string& actual);

// The number of operator new calls made while `call` runs. A call the
// optimiser cannot drop is counted too, so a test can see the counter works.
long count_allocations(const std::function<void()>& call);

// Standard output of an in-process call, through a temporary file, so that
// what the code under test prints through the C runtime or the descriptor is
// caught alike.
std::string capture_stdout(const std::function<void()>& call);

// In a table of cases: true when the end-to-end suites run the Windows
// programs and the case `name` has no meaning there; it then says so on
// standard output, with `reason`, so that the test's log names every case
// left out.
bool skip_case_on_windows(const std::string& name, const std::string& reason);

// Notes that the running test, or its case `name` when not empty, is left
// out on Windows for `reason`, for the list at the end of the ctest run;
// answers the line to report.
std::string note_windows_skip(const std::string& name, const std::string& reason);

}  // namespace support

// In a test body: ends the test as a skip when the end-to-end suites run
// the Windows programs (VORN_WINDOWS_PROGRAMS) and the case has no meaning
// there, naming why, e.g. VORN_SKIP_ON_WINDOWS("a FIFO is a Linux file").
// The skip is noted too, and ctest ends its run with the list of them.
#define VORN_SKIP_ON_WINDOWS(reason)                                                           \
  do {                                                                                         \
    if (VORN_E2E_WINDOWS) GTEST_SKIP() << support::note_windows_skip("", std::string(reason)); \
  } while (0)
