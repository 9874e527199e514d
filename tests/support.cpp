#include "support.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// windows.h first: io.h uses its types.
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace support {

#ifdef _WIN32
// Windows: under the folder the platform layer takes for scratch files
// (TMPDIR, TMP, TEMP), a new directory with a random name.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || *base == '\0') base = std::getenv("TMP");
  if (base == nullptr || *base == '\0') base = std::getenv("TEMP");
  const std::string folder = base != nullptr && *base != '\0' ? base : ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = folder + "/vorn-test-" + std::to_string(std::random_device{}());
    if (CreateDirectoryA(path_.c_str(), nullptr) != 0) return;
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files behind; the mark goes first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}
#else
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vorn-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, ec);
}
#endif

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
#ifdef _WIN32
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::u8path(path), ec);
#else
  struct stat st;
  return stat(path.c_str(), &st) == 0;
#endif
}

std::string data_file(const std::string& name) { return read_file(std::string(VORN_TEST_DATA) + "/" + name); }

void Sandbox::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
  write_file(file(name), bytes);
}

std::string Sandbox::read(const std::string& name) const { return read_file(file(name)); }

void Sandbox::put_system_file() const { write("vorn.sys", kAcceptedSystemFile); }

RunResult run_in(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                 RunOptions options) {
  options.cwd = dir;
  if (options.timeout_seconds == 0) options.timeout_seconds = 60;
  return run(program, args, options);
}

RunResult Sandbox::run(const std::string& program, const std::vector<std::string>& args,
                       RunOptions options) const {
  return run_in(options.cwd.empty() ? path() : options.cwd, program, args, options);
}

void expect_as_in_file(const std::string& name, const std::string& actual) {
  const std::string path = std::string(VORN_TEST_DATA) + "/expected/" + name;
  const char* rewrite = std::getenv("VORN_REWRITE_EXPECTED");
  if (rewrite != nullptr && std::string(rewrite) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, actual);
    std::cerr << "rewrote " << path << "\n";
    return;
  }
  EXPECT_TRUE(file_exists(path)) << path << " is missing (VORN_REWRITE_EXPECTED=1 writes it)";
  EXPECT_EQ(actual, read_file(path)) << "as in " << path << " (VORN_REWRITE_EXPECTED=1 rewrites it)";
}

std::string note_windows_skip(const std::string& name, const std::string& reason) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string what = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "";
  if (!name.empty()) what += " (" + name + ")";
  const std::string line = what + ": " + reason;
  // One file a skip, so that tests running side by side never share one.
  std::string file = what;
  for (char& c : file) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  std::error_code ignored;
  std::filesystem::create_directories(VORN_WINDOWS_SKIP_NOTES, ignored);
  std::ofstream(std::string(VORN_WINDOWS_SKIP_NOTES) + "/" + file) << line << "\n";
  return "no meaning on Windows: " + reason;
}

bool skip_case_on_windows(const std::string& name, const std::string& reason) {
  if (!VORN_E2E_WINDOWS) return false;
  std::cout << "case left out, " << note_windows_skip(name, reason) << ": " << name << "\n";
  return true;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

#ifdef _WIN32
// The child runs of the end-to-end suites are made on Linux, where they run
// the Windows programs through Wine; the unit tests, which are what runs on
// Windows itself, start no programs through this. A call here fails its test.
RunResult run(const std::string& program, const std::vector<std::string>&, const RunOptions&) {
  ADD_FAILURE() << "support::run is Linux-only; cannot run " << program << " here";
  return {};
}

std::string capture_stdout(const std::function<void()>& call) {
  std::fflush(stdout);
  const TempDir dir;
  const std::string name = dir.file("stdout");
  std::FILE* sink = std::fopen(name.c_str(), "w+b");
  if (sink == nullptr) std::abort();
  const int saved = _dup(1);
  _dup2(_fileno(sink), 1);
  call();
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  std::string out;
  std::rewind(sink);
  for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) out += static_cast<char>(c);
  std::fclose(sink);
  return out;
}
#else
namespace {

std::string drain(int fd) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buf, static_cast<size_t>(got));
  }
  return bytes;
}

// The deadline of one child run. Past it the child is killed once, and the
// run reports it.
struct Watch {
  pid_t pid = -1;
  bool limited = false;
  std::chrono::steady_clock::time_point deadline;
  bool timed_out = false;

  int left_ms() const {  // for poll(): -1 waits without end
    if (!limited || timed_out) return -1;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, INT_MAX));
  }
  void expire() {
    if (timed_out) return;
    kill(pid, SIGKILL);
    timed_out = true;
  }
};

// Reads the pipe to its end; the child's end closes when it exits or is killed.
std::string drain_watched(int fd, Watch& watch) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int n = poll(&ready, 1, watch.left_ms());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      watch.expire();
      continue;
    }
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buf, static_cast<size_t>(got));
  }
  return bytes;
}

// Waits until the child has ended or the deadline has passed (then kills it),
// so that the waitpid after it cannot block for long.
void await_deadline(Watch& watch) {
  if (!watch.limited || watch.timed_out) return;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, watch.pid, 0));
  if (pidfd >= 0) {  // readable once the child has ended
    pollfd ready{pidfd, POLLIN, 0};
    int n;
    while ((n = poll(&ready, 1, watch.left_ms())) < 0 && errno == EINTR) {
    }
    if (n == 0) watch.expire();
    close(pidfd);
    return;
  }
  for (;;) {  // kernels without pidfd: look now and then
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(watch.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == watch.pid)
      return;
    if (watch.left_ms() == 0) {
      watch.expire();
      return;
    }
    usleep(1000);
  }
}

// The environment of a Windows program under Wine: the test's own, with
// Wine's prefix and loader set and its debug channels quiet; no Mono or
// Gecko to offer, should a run make the prefix.
std::vector<std::string> wine_environment() {
  const std::vector<std::pair<std::string, std::string> > set{{"WINEPREFIX", VORN_WINEPREFIX},
                                                              {"WINELOADER", VORN_WINE},
                                                              {"WINEDEBUG", "-all"},
                                                              {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool replaced = std::any_of(set.begin(), set.end(),
                                      [&](const auto& kv) { return entry.rfind(kv.first + "=", 0) == 0; });
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [key, value] : set) env.push_back(key + "=" + value);
  return env;
}

std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool is_windows_program(const std::string& program) {
  return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

std::vector<std::string> command(const std::string& program) {
  if (is_windows_program(program)) return {VORN_WINE, program};
  return {program};
}

std::string shell_command(const std::string& program) {
  std::string line;
  for (const std::string& word : command(program)) line += (line.empty() ? "" : " ") + shell_quoted(word);
  return line;
}

namespace {

RunResult run_once(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options) {
  // Output goes to temporary files rather than pipes so a large output cannot
  // dead-lock the child against a parent that is not reading yet.
  FILE* out_file = tmpfile();
  FILE* err_file = tmpfile();
  FILE* in_file = tmpfile();
  fwrite(options.stdin_bytes.data(), 1, options.stdin_bytes.size(), in_file);
  rewind(in_file);
  // A Windows program (NAME.exe) starts through Wine, with the streams, the
  // working directory and the environment passed on as they are; its exit
  // status comes back as Wine's.
  const bool windows = is_windows_program(program);
  const std::string started = windows ? std::string(VORN_WINE) : program;
  std::vector<std::string> words{started};
  if (windows) words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_words =
      windows || *VORN_WINE != '\0' ? wine_environment() : std::vector<std::string>{};
  std::vector<char*> envp;
  for (auto& w : env_words) envp.push_back(w.data());
  envp.push_back(nullptr);
  char** child_env = env_words.empty() ? environ : envp.data();
  // A file-size limit holds for every file the child writes, the capture file
  // of its standard output too; a pipe is no file, so the output then goes
  // through one and is read to its end before the child is waited for.
  // The pipe is close-on-exec so that children started meanwhile by other
  // threads do not hold it open; dup2 below gives the child its own copy.
  // Standard error too: a few lines of diagnostics, which the pipe's buffer
  // holds until standard output has been read to its end.
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (options.file_size_limit >= 0 && (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0))
    std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(in_file), 0);
    dup2(out_pipe[1] >= 0 ? out_pipe[1] : fileno(out_file), 1);
    if (out_pipe[0] >= 0) {
      close(out_pipe[0]);
      close(out_pipe[1]);
    }
    dup2(err_pipe[1] >= 0 ? err_pipe[1] : fileno(err_file), 2);
    if (err_pipe[0] >= 0) {
      close(err_pipe[0]);
      close(err_pipe[1]);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (!options.stdout_path.empty()) {
      const int out = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) != 1) _exit(125);
      close(out);
    }
    for (int fd : options.closed) close(fd);
    if (options.file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(started.c_str(), argv.data(), child_env);
    _exit(127);
  }
  RunResult result;
  Watch watch;
  watch.pid = pid;
  watch.limited = options.timeout_seconds > 0;
  watch.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  if (out_pipe[0] >= 0) {
    close(out_pipe[1]);
    close(err_pipe[1]);
    result.out = drain_watched(out_pipe[0], watch);
    result.err = drain_watched(err_pipe[0], watch);
    close(out_pipe[0]);
    close(err_pipe[0]);
  }
  await_deadline(watch);
  result.timed_out = watch.timed_out;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  rewind(out_file);
  rewind(err_file);
  if (out_pipe[0] < 0) result.out = drain(fileno(out_file));
  if (err_pipe[0] < 0) result.err = drain(fileno(err_file));
  fclose(out_file);
  fclose(err_file);
  fclose(in_file);
  return result;
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  RunResult r = run_once(program, args, options);
  // Now and then, under a heavy load, Wine ends a start with a failure before
  // the program has run at all. Every run of our programs that can write
  // writes something, so a failure with not a byte on either stream is such
  // a start: it is tried again, twice at most. One that fails so every time
  // stays a failure.
  // The Windows program may be started through env, unshare or the like.
  const bool wine = is_windows_program(program) || std::any_of(args.begin(), args.end(), is_windows_program);
  const bool can_write = options.stdout_path.empty() && options.closed.empty();
  for (int again = 0;
       again < 2 && wine && can_write && r.status != 0 && !r.timed_out && r.out.empty() && r.err.empty();
       ++again) {
    std::fprintf(stderr,
                 "support: Wine ended %s with status %d before it wrote anything; starting it again\n",
                 program.c_str(), r.status);
    r = run_once(program, args, options);
  }
  return r;
}

std::string capture_stdout(const std::function<void()>& call) {
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* sink = std::tmpfile();
  dup2(fileno(sink), 1);
  call();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  std::rewind(sink);
  for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) out += static_cast<char>(c);
  std::fclose(sink);
  return out;
}
#endif

}  // namespace support
