// Platform layer over POSIX.
//
// Names: the tools were written for a file system that ignores case, and their
// users name files in any case (the compiler forms upper-case names such as
// ENGLISH.LXT, and opens "vorn.sys" in lower case). When a name does not exist
// as spelled, each path component is looked up as spelled first and otherwise
// matched against the directory's entries without regard to ASCII case. The
// directory is read with getdents64 into a stack buffer, so no lookup
// allocates. A backslash separates directories as '/' does.
#include "os.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

OsSeam g_os_seam;

namespace {
const char* g_os_reason = "";
bool g_os_out_of_descriptors = false;
// Notes why the call that is failing failed, from errno or a reason of ours.
void note_errno(int number) {
  const char* text = strerrordesc_np(number);  // untranslated, and never allocates
  g_os_reason = text != nullptr ? text : "Unknown error";
  g_os_out_of_descriptors = number == EMFILE || number == ENFILE;
}
void note_reason(const char* text) {
  g_os_reason = text;
  g_os_out_of_descriptors = false;
}
}  // namespace

const char* os_error_text() { return g_os_reason; }
bool os_out_of_descriptors() { return g_os_out_of_descriptors; }

void os_seam_reset() { g_os_seam = OsSeam{}; }

namespace {

constexpr size_t kPathMax = kOsPathBytes;

bool ascii_equal_nocase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// Looks in directory `dir` (an empty text is the current directory) for an
// entry equal to component[0..len) without regard to case; on a match copies
// the entry's own spelling over the component (same length) and answers true.
bool match_component(const char* dir, char* component, size_t len) {
  int fd = open(*dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char buf[8192];
  bool found = false;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (got <= 0) break;
    for (long at = 0; at < got && !found;) {
      auto* entry = reinterpret_cast<struct dirent64*>(buf + at);
      const char* entry_name = entry->d_name;
      if (strlen(entry_name) == len && ascii_equal_nocase(entry_name, component, len)) {
        memcpy(component, entry_name, len);
        found = true;
      }
      at += entry->d_reclen;
    }
    if (found) break;
  }
  close(fd);
  return found;
}

// Copies `name` into `out` and rewrites its components to the spelling found
// on disk where the spelled one does not exist. With `last_may_be_new`, a last
// component without any match is kept as spelled (a file about to be created).
// Answers false when the name does not fit or a component cannot be found.
bool resolve(const char* name, char (&out)[kPathMax], bool last_may_be_new) {
  size_t length = strlen(name);
  if (length == 0 || length >= kPathMax) {
    note_errno(length == 0 ? ENOENT : ENAMETOOLONG);
    return false;
  }
  memcpy(out, name, length + 1);
  for (size_t i = 0; i < length; ++i) {
    if (out[i] == '\\') out[i] = '/';  // the tools' users separate directories with either
  }
  if (exists(out)) return true;
  size_t start = 0;
  while (start < length) {
    while (start < length && out[start] == '/') ++start;
    size_t end = start;
    while (end < length && out[end] != '/') ++end;
    if (end == start) break;
    // Test the prefix up to the end of this component.
    char saved = out[end];
    out[end] = '\0';
    bool present = exists(out);
    if (!present) {
      bool last = end == length;
      char dir[kPathMax];
      size_t dir_length = start;
      memcpy(dir, out, dir_length);
      dir[dir_length] = '\0';
      present = match_component(dir, out + start, end - start);
      if (!present && !(last && last_may_be_new)) {
        note_errno(errno);
        out[end] = saved;
        return false;
      }
    }
    out[end] = saved;
    start = end;
  }
  return true;
}

// Files are opened without waiting (O_NONBLOCK), so that a FIFO with no
// writer cannot hold the open; what is not a file the tools can read to its
// end and read again (a directory, a FIFO, a socket) is refused, and the
// handle then blocks as usual.
int16_t adopt(int fd) {
  if (fd < 0) {
    note_errno(errno);
    return kOsNoHandle;
  }
  struct stat st;
  bool usable = fd <= INT16_MAX && fstat(fd, &st) == 0;
  if (!usable) note_errno(fd > INT16_MAX ? EMFILE : errno);
  if (usable && S_ISDIR(st.st_mode)) note_errno(EISDIR);
  if (usable && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
    note_reason("Is a FIFO or a socket, not a file");
  usable = usable && !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
  const int flags = usable ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    if (usable) note_errno(errno);
    close(fd);
    return kOsNoHandle;
  }
  return static_cast<int16_t>(fd);
}

// The seam's error point, a bad spot in whichever file reaches it: the read
// that brings bytes from past it hands them back (as a failed read moves no
// pointer over them) and fails, and so does every later read of that handle.
// A file that ends before the point reads as it is.
bool seam_read_fails(int16_t handle, size_t& done) {
  if (g_os_seam.read_error_at < 0) return false;
  const auto left = static_cast<size_t>(g_os_seam.read_error_at);
  if (done <= left) {
    g_os_seam.read_error_at -= static_cast<int32_t>(done);
    return false;
  }
  (void)lseek(handle, -static_cast<off_t>(done - left), SEEK_CUR);
  done = left;
  g_os_seam.read_error_at = -1;
  g_os_seam.failing_handle = handle;
  note_errno(EIO);
  return true;
}

// The scratch table. A slot's path is written before the slot is marked
// used and the mark is cleared before the path may change, so the handler,
// which reads the mark first, never unlinks a half-written path. The owner's
// process id keeps a forked child that dies of a signal from removing its
// parent's files.
struct ScratchTable {
  char paths[kOsScratchSlots][kPathMax] = {};
  volatile sig_atomic_t used[kOsScratchSlots] = {};
  volatile pid_t owner = 0;
  bool handlers_installed = false;
};
ScratchTable g_scratch;

constexpr int kScratchSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

void unlink_listed() {
  if (g_scratch.owner != getpid()) return;
  for (int slot = 0; slot < kOsScratchSlots; ++slot) {
    if (g_scratch.used[slot] == 0) continue;
    std::atomic_signal_fence(std::memory_order_acquire);
    (void)unlink(g_scratch.paths[slot]);
  }
}

// Only async-signal-safe calls: unlink, sigaction, sigprocmask, raise.
extern "C" void scratch_signal(int signal_number) {
  const int saved_errno = errno;
  unlink_listed();
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  (void)sigaction(signal_number, &usual, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  (void)sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  (void)raise(signal_number);  // ends the process as the signal would have
  errno = saved_errno;
}

void install_scratch_handlers() {
  struct sigaction handler {};
  handler.sa_handler = scratch_signal;
  sigemptyset(&handler.sa_mask);
  for (int signal_number : kScratchSignals) sigaddset(&handler.sa_mask, signal_number);
  for (int signal_number : kScratchSignals) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN) continue;  // as the caller asked, e.g. nohup or SIGXFSZ off
    (void)sigaction(signal_number, &handler, nullptr);
  }
  g_scratch.handlers_installed = true;
}

// The clean-up's signals held off for the life of the record, so that a
// file is never made without being listed, nor removed while still listed.
struct SignalsHeld {
  SignalsHeld() { os_signals_hold(); }
  ~SignalsHeld() { os_signals_release(); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

struct HeldSignals {
  int depth = 0;
  sigset_t before{};  // the mask to go back to at the outermost release
};
HeldSignals g_held;

bool seam_sync_fails() {
  if (g_os_seam.syncs_left < 0) return false;
  if (g_os_seam.syncs_left > 0) {
    --g_os_seam.syncs_left;
    return false;
  }
  note_errno(EIO);
  return true;
}

}  // namespace

void os_signals_hold() {
  if (g_held.depth++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kScratchSignals) sigaddset(&held, signal_number);
  (void)sigprocmask(SIG_BLOCK, &held, &g_held.before);
}

void os_signals_release() {
  if (g_held.depth == 0 || --g_held.depth > 0) return;
  (void)sigprocmask(SIG_SETMASK, &g_held.before, nullptr);
}

void os_start() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself, as those below it are open by now.
    if (open("/dev/null", O_RDWR) != fd) _exit(1);  // no console to say it on
  }
}

char** os_arguments(int, char** argv) { return argv; }  // the bytes the user gave, already

int16_t os_open(const char* name, uint8_t access) {
  char path[kPathMax];
  if (!resolve(name, path, false)) return kOsNoHandle;
  int flags = access == kOsWrite ? O_WRONLY : access == kOsReadWrite ? O_RDWR : O_RDONLY;
  return adopt(open(path, flags | O_CLOEXEC | O_NONBLOCK));
}

int16_t os_create(const char* name) {
  char path[kPathMax];
  if (!resolve(name, path, true)) return kOsNoHandle;
  return adopt(open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
}

OsRead os_read_checked(int16_t handle, void* dst, uint16_t count) {
  if (handle == g_os_seam.failing_handle) {
    note_errno(EIO);
    return {0, true};
  }
  size_t want = count;
  if (g_os_seam.read_budget >= 0 && want > static_cast<size_t>(g_os_seam.read_budget))
    want = static_cast<size_t>(g_os_seam.read_budget);
  size_t done = 0;
  bool failed = false;
  while (done < want) {
    ssize_t got = read(handle, static_cast<char*>(dst) + done, want - done);
    if (got < 0 && errno == EINTR) continue;
    failed = got < 0;
    if (failed) note_errno(errno);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  if (seam_read_fails(handle, done)) failed = true;
  if (g_os_seam.read_budget >= 0) g_os_seam.read_budget -= static_cast<int32_t>(done);
  return {static_cast<uint16_t>(done), failed};
}

uint16_t os_read(int16_t handle, void* dst, uint16_t count) {
  return os_read_checked(handle, dst, count).count;
}

uint16_t os_write(int16_t handle, const void* src, uint16_t count) {
  size_t want = count;
  if (g_os_seam.write_budget >= 0 && want > static_cast<size_t>(g_os_seam.write_budget))
    want = static_cast<size_t>(g_os_seam.write_budget);
  size_t done = 0;
  while (done < want) {
    ssize_t put = write(handle, static_cast<const char*>(src) + done, want - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) note_errno(errno);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  if (done < count && want < count) note_errno(ENOSPC);  // the seam's budget, as a full disk
  if (g_os_seam.write_budget >= 0) g_os_seam.write_budget -= static_cast<int32_t>(done);
  return static_cast<uint16_t>(done);
}

int32_t os_seek(int16_t handle, int32_t offset, uint16_t origin) {
  if (g_os_seam.refuse_seek) {
    note_errno(ESPIPE);  // as a terminal answers
    return -1;
  }
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t at = lseek(handle, offset, whence);
  if (at < 0 || at > INT32_MAX) {
    note_errno(at < 0 ? errno : EOVERFLOW);
    return -1;
  }
  return static_cast<int32_t>(at);
}

int16_t os_close(int16_t handle) {
  if (handle == g_os_seam.failing_handle) g_os_seam.failing_handle = -1;  // the number may be reused
  int result = close(handle);
  if (result != 0) note_errno(errno);
  if (g_os_seam.refuse_close) {
    note_errno(EIO);
    return -1;
  }
  return result == 0 ? 0 : -1;
}

bool os_get_stamp(int16_t handle, uint16_t& time, uint16_t& date) {
  struct stat st;
  if (fstat(handle, &st) != 0) return false;
  struct tm local;
  time_t seconds = st.st_mtim.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return false;
  int year = local.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  time = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
  date = static_cast<uint16_t>(year * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
  return true;
}

bool os_set_stamp(int16_t handle, uint16_t time, uint16_t date) {
  struct tm local {};
  local.tm_year = (date >> 9) + 1980 - 1900;
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  local.tm_isdst = -1;
  time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return false;
  struct timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return futimens(handle, times) == 0;
}

void os_putc(uint8_t c) { putc_unlocked(c, stdout); }

void os_put(const void* bytes, uint16_t count) { (void)fwrite_unlocked(bytes, 1, count, stdout); }

void os_put_err(const char* text, uint16_t count) { (void)fwrite(text, 1, count, stderr); }

bool os_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool os_output_ok() { return fflush(stdout) == 0 && ferror(stdout) == 0; }

void os_exit(int status) {
  if (!os_output_ok()) {
    fprintf(stderr, "%s: standard output could not be written; what it shows is incomplete\n",
            program_invocation_short_name);
    if (status == 0) status = 1;
  }
  os_scratch_remove_all();
  std::exit(status);
}

uint8_t os_switch_char() { return g_os_seam.switch_char; }

bool os_rename(const char* from, const char* to) {
  char from_path[kPathMax];
  char to_path[kPathMax];
  if (!resolve(from, from_path, false) || !resolve(to, to_path, true)) return false;
  if (g_os_seam.renames_left == 0) {
    note_errno(EIO);
    return false;
  }
  if (g_os_seam.renames_left > 0) --g_os_seam.renames_left;
  if (rename(from_path, to_path) == 0) return true;
  note_errno(errno);
  return false;
}

bool os_is_file(const char* name) {
  char path[kPathMax];
  struct stat st;
  return resolve(name, path, false) && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool os_remove(const char* name) {
  char path[kPathMax];
  if (!resolve(name, path, false)) return false;
  if (unlink(path) == 0) return true;
  note_errno(errno);
  return false;
}

namespace {

// Makes path[0..n) + ".XXXXXX" anew and exclusively (O_EXCL, mode 0600 until
// the caller says otherwise); the descriptor, or -1. path holds the result.
int make_temp(char (&path)[kPathMax], size_t n, uint16_t fits) {
  const int added = snprintf(path + n, sizeof path - n, ".XXXXXX");
  if (added <= 0 || n + static_cast<size_t>(added) >= sizeof path || n + static_cast<size_t>(added) >= fits) {
    note_errno(ENAMETOOLONG);
    return -1;
  }
  const int fd = mkostemp(path, O_CLOEXEC);
  if (fd < 0) note_errno(errno);
  return fd;
}

mode_t created_mode() {  // what a file os_create makes gets
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int16_t os_temp_open(char* dst, uint16_t size, const char* prefix) {
  char path[kPathMax];
  size_t n = 0;
  if (prefix == nullptr) {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    const int written = snprintf(path, sizeof path, "%s/langtool", dir);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof path) {
      note_errno(ENAMETOOLONG);
      return kOsNoHandle;
    }
    n = static_cast<size_t>(written);
  } else {
    if (!resolve(prefix, path, true)) return kOsNoHandle;
    n = strlen(path);
  }
  const int fd = make_temp(path, n, size);
  if (fd < 0) return kOsNoHandle;
  if (prefix != nullptr) (void)fchmod(fd, created_mode());
  if (fd > INT16_MAX) {
    (void)unlink(path);
    close(fd);
    note_errno(EMFILE);
    return kOsNoHandle;
  }
  memcpy(dst, path, strlen(path) + 1);
  if (g_os_seam.temp_made != nullptr) g_os_seam.temp_made();
  return static_cast<int16_t>(fd);
}

bool os_temp_create(char* dst, uint16_t size, const char* prefix) {
  const int16_t handle = os_temp_open(dst, size, prefix);
  if (handle == kOsNoHandle) return false;
  close(handle);
  return true;
}

OsReplacement os_replace_open(const char* name, char* target, uint16_t target_size, char* scratch,
                              uint16_t scratch_size) {
  char spelled[kPathMax];
  if (!resolve(name, spelled, true)) return {};
  char path[kPathMax];
  struct stat st;
  const bool linked = lstat(spelled, &st) == 0 && S_ISLNK(st.st_mode);
  const bool present = stat(spelled, &st) == 0;
  if (linked && !present) {
    note_reason("a symbolic link that leads nowhere");
    return {};
  }
  if (linked ? realpath(spelled, path) == nullptr : false) {
    note_errno(errno);
    return {};
  }
  if (!linked) memcpy(path, spelled, strlen(spelled) + 1);
  const size_t n = strlen(path);
  if (n >= target_size) {
    note_errno(ENAMETOOLONG);
    return {};
  }
  memcpy(target, path, n + 1);
  if (present && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
    if (scratch_size > 0) scratch[0] = '\0';
    const int16_t handle = adopt(open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK));
    return {handle, handle != kOsNoHandle};
  }
  if (present && S_ISDIR(st.st_mode)) {
    note_errno(EISDIR);
    return {};
  }
  if (present && !S_ISREG(st.st_mode)) {
    note_reason("Is a FIFO or a socket, not a file");
    return {};
  }
  if (present && access(path, W_OK) != 0) {  // as emptying it in place would be refused
    note_errno(errno);
    return {};
  }
  const SignalsHeld held;
  const int fd = make_temp(path, n, scratch_size);
  if (fd < 0) return {};
  const int slot = os_scratch_add(path);
  if (slot == kOsNoScratch) {
    note_reason("too many scratch files at once");
    close(fd);
    (void)unlink(path);
    return {};
  }
  if (present) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Neither owner nor group may be given away: the file stays the user's own.
    }
    (void)fchmod(fd, st.st_mode & 07777);  // after the owner: a change of owner clears set-id bits
  } else {
    (void)fchmod(fd, created_mode());
  }
  memcpy(scratch, path, strlen(path) + 1);
  const int16_t handle = adopt(fd);
  if (handle == kOsNoHandle) {
    os_scratch_remove(slot);
    return {};
  }
  return {handle, false, slot};
}

OsLock os_lock_name(const char* name) {
  const SignalsHeld held;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char found[kPathMax];
    if (!resolve(name, found, true)) return {};
    const int fd = open(found, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      note_errno(errno);
      return {};
    }
    struct stat locked;
    if (fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode) || fd > INT16_MAX) {
      note_reason("not a regular file");
      close(fd);
      return {};
    }
    if (g_os_seam.lock_opened != nullptr) g_os_seam.lock_opened();
    int result;
    while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0 && errno == EWOULDBLOCK) {
      close(fd);
      return {kOsNoHandle, true};
    }
    // A file system without locks answers otherwise: nothing to share there.
    struct stat named;
    if (stat(found, &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
      return {static_cast<int16_t>(fd), false, os_scratch_add(found)};
    }
    close(fd);  // removed or replaced by the run that held it: try the name again
  }
  note_reason("the lock file keeps being replaced");
  return {};
}

void os_unlock(OsLock& lock) {
  if (lock.handle == kOsNoHandle) return;
  // Out of the table first: a signal that comes later must not remove the
  // name once another run may have made it anew. The file goes while the
  // lock is still held, so a run waiting on it finds the name free.
  const int slot = lock.scratch_slot;
  if (slot >= 0 && slot < kOsScratchSlots && g_scratch.used[slot] != 0) {
    char path[kPathMax];
    memcpy(path, g_scratch.paths[slot], strlen(g_scratch.paths[slot]) + 1);
    os_scratch_drop(slot);
    (void)unlink(path);
  }
  close(lock.handle);
  lock = OsLock{};
}

bool os_sync(int16_t handle) {
  if (seam_sync_fails()) return false;
  if (fsync(handle) == 0 || errno == EINVAL || errno == EROFS) return true;
  note_errno(errno);
  return false;
}

bool os_sync_directory(const char* name) {
  if (seam_sync_fails()) return false;
  char dir[kPathMax];
  const char* slash = strrchr(name, '/');
  const size_t n = slash == nullptr ? 0 : static_cast<size_t>(slash - name);
  if (n >= sizeof dir) {
    note_errno(ENAMETOOLONG);
    return false;
  }
  memcpy(dir, name, n);
  dir[n] = '\0';
  const int fd = open(slash == nullptr ? "." : n == 0 ? "/" : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    note_errno(errno);
    return false;
  }
  const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  if (!synced) note_errno(errno);
  close(fd);
  return synced;
}

int os_scratch_add(const char* path) {
  const size_t length = strlen(path);
  if (length == 0 || length >= kPathMax) return kOsNoScratch;
  for (int slot = 0; slot < kOsScratchSlots; ++slot) {
    if (g_scratch.used[slot] != 0) continue;
    memcpy(g_scratch.paths[slot], path, length + 1);
    g_scratch.owner = getpid();
    if (!g_scratch.handlers_installed) install_scratch_handlers();
    std::atomic_signal_fence(std::memory_order_release);
    g_scratch.used[slot] = 1;
    return slot;
  }
  return kOsNoScratch;
}

void os_scratch_drop(int slot) {
  if (slot < 0 || slot >= kOsScratchSlots) return;
  g_scratch.used[slot] = 0;
  std::atomic_signal_fence(std::memory_order_release);
}

bool os_scratch_rename(int slot, const char* to) {
  if (slot < 0 || slot >= kOsScratchSlots || g_scratch.used[slot] == 0) return false;
  const SignalsHeld held;
  if (!os_rename(g_scratch.paths[slot], to)) return false;
  os_scratch_drop(slot);
  return true;
}

void os_scratch_remove(int slot) {
  if (slot < 0 || slot >= kOsScratchSlots || g_scratch.used[slot] == 0) return;
  const SignalsHeld held;
  if (unlink(g_scratch.paths[slot]) != 0) note_errno(errno);
  os_scratch_drop(slot);
}

void os_scratch_remove_all() {
  unlink_listed();
  for (int slot = 0; slot < kOsScratchSlots; ++slot) os_scratch_drop(slot);
}

bool os_utc_time(OsUtcTime& out) {
  time_t seconds = time(nullptr);
  if (const char* epoch = getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long value = strtoll(epoch, &end, 10);
    if (*end != '\0' || value < 0) return false;
    seconds = static_cast<time_t>(value);
  }
  struct tm utc;
  if (seconds == static_cast<time_t>(-1) || gmtime_r(&seconds, &utc) == nullptr) return false;
  out.year = utc.tm_year + 1900;
  out.month = static_cast<uint8_t>(utc.tm_mon + 1);
  out.day = static_cast<uint8_t>(utc.tm_mday);
  out.hour = static_cast<uint8_t>(utc.tm_hour);
  out.minute = static_cast<uint8_t>(utc.tm_min);
  return true;
}

bool os_locale_utf8() {
  if (setlocale(LC_CTYPE, "") == nullptr) return false;  // a locale that is not installed
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
  (void)setlocale(LC_CTYPE, "C");  // the rest of the run reads bytes, not characters
  return utf8;
}
OsNode os_node(const char* name) {
  OsNode node;
  char path[kPathMax];
  struct stat st;
  if (!resolve(name, path, false)) return node;
  if (stat(path, &st) != 0) {
    note_errno(errno);
    return node;
  }
  node.kind = S_ISREG(st.st_mode)    ? OsNodeKind::kRegular
              : S_ISDIR(st.st_mode)  ? OsNodeKind::kDirectory
              : S_ISFIFO(st.st_mode) ? OsNodeKind::kFifo
              : S_ISCHR(st.st_mode)  ? OsNodeKind::kCharDevice
                                     : OsNodeKind::kOther;
  node.device = st.st_dev;
  node.inode = st.st_ino;
  node.mode = st.st_mode & 07777;
  node.owner = st.st_uid;
  node.group = st.st_gid;
  return node;
}

namespace {

constexpr int kLinkHops = 40;  // as the kernel's own limit, ELOOP

// N when `path` is /proc/PID/fd/N of this process, through any spelling of
// its directory (/dev/fd, /proc/self/fd): the kernel's entries there are
// links only in name, so they are known before they would be followed.
int descriptor_named(const char* path) {
  const char* slash = strrchr(path, '/');
  if (slash == nullptr || slash[1] == '\0') return kOsNoDescriptor;
  long number = 0;
  for (const char* at = slash + 1; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9' || number > INT16_MAX) return kOsNoDescriptor;
    number = number * 10 + (*at - '0');
  }
  char dir[kPathMax];
  const auto dir_length = static_cast<size_t>(slash - path);
  memcpy(dir, path, dir_length);
  dir[dir_length] = '\0';
  char real[kPathMax];
  char own[64];
  (void)snprintf(own, sizeof own, "/proc/%ld/fd", static_cast<long>(getpid()));
  if (realpath(dir_length == 0 ? "/" : dir, real) == nullptr || strcmp(real, own) != 0)
    return kOsNoDescriptor;
  return static_cast<int>(number);
}

}  // namespace

OsLeadsTo os_leads_to(const char* name, char* dst, uint16_t size) {
  OsLeadsTo result;
  char path[kPathMax];
  if (!resolve(name, path, true)) return result;
  for (int hop = 0;; ++hop) {
    result.descriptor = descriptor_named(path);
    struct stat st;
    if (result.descriptor != kOsNoDescriptor || lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char target[kPathMax];
    const ssize_t n = readlink(path, target, sizeof target);
    if (hop == kLinkHops || n <= 0 || static_cast<size_t>(n) >= sizeof target) {
      note_errno(hop == kLinkHops ? ELOOP : n < 0 ? errno : ENAMETOOLONG);
      return result;
    }
    target[n] = '\0';
    char* slash = strrchr(path, '/');
    const size_t keep = target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
    if (keep + static_cast<size_t>(n) >= sizeof path) {
      note_errno(ENAMETOOLONG);
      return result;
    }
    memcpy(path + keep, target, static_cast<size_t>(n) + 1);
  }
  const size_t length = strlen(path);
  if (length >= size) {
    note_errno(ENAMETOOLONG);
    return result;
  }
  memcpy(dst, path, length + 1);
  result.ok = true;
  return result;
}

int16_t os_open_stream(const char* name) {
  int fd;
  while ((fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY)) < 0 && errno == EINTR) {
  }
  if (fd < 0) {
    note_errno(errno);
    return kOsNoHandle;
  }
  struct stat st;
  if (fd > INT16_MAX || fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    close(fd);
    note_reason(fd > INT16_MAX ? "Too many open files" : "Is no longer a FIFO or a character device");
    return kOsNoHandle;
  }
  return static_cast<int16_t>(fd);
}

int16_t os_dup(int descriptor) {
  if (descriptor == 1) (void)fflush(stdout);
  if (descriptor == 2) (void)fflush(stderr);
  const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    note_errno(errno);
    return kOsNoHandle;
  }
  if (fd > INT16_MAX) {
    close(fd);
    note_errno(EMFILE);
    return kOsNoHandle;
  }
  return static_cast<int16_t>(fd);
}

bool os_list_directory(const char* dir, bool (*each)(const char* name, void* arg), void* arg) {
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    note_errno(errno);
    return false;
  }
  alignas(8) char buf[8192];
  bool going = true;
  long got = 0;
  while (going && (got = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
    for (long at = 0; at < got && going;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
      const char* name = entry->d_name;
      if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) going = each(name, arg);
      at += entry->d_reclen;
    }
  }
  if (got < 0) note_errno(errno);
  close(fd);
  return got >= 0;
}

bool os_descriptors_spare(int count) {
  int taken[8];
  int n = 0;
  bool ok = true;
  for (; n < count && n < 8; ++n) {
    taken[n] = fcntl(2, F_DUPFD_CLOEXEC, 0);  // descriptor 2 is always open (os_start)
    if (taken[n] >= 0) continue;
    note_errno(errno);
    ok = false;
    break;
  }
  while (n > 0) close(taken[--n]);
  return ok;
}

bool os_pipe(int16_t& read_end, int16_t& write_end) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    note_errno(errno);
    return false;
  }
  if (ends[0] > INT16_MAX || ends[1] > INT16_MAX) {
    close(ends[0]);
    close(ends[1]);
    note_errno(EMFILE);
    return false;
  }
  read_end = static_cast<int16_t>(ends[0]);
  write_end = static_cast<int16_t>(ends[1]);
  return true;
}

bool os_named_pipe(int16_t& read_end, int16_t& write_end, char* name, uint16_t size) {
  if (!os_pipe(read_end, write_end)) return false;
  const int n = snprintf(name, size, "/dev/fd/%d", write_end);
  if (n > 0 && n < size) return true;
  close(read_end);
  close(write_end);
  note_errno(ENAMETOOLONG);
  return false;
}

namespace {

static_assert(sizeof(pthread_t) <= sizeof(uint64_t));

void* thread_main(void* record) {
  const OsThread& thread = *static_cast<OsThread*>(record);
  thread.run(thread.arg);
  return nullptr;
}

}  // namespace

bool os_thread_start(OsThread& thread, void (*run)(void* arg), void* arg) {
  if (thread.running) return false;
  thread.run = run;
  thread.arg = arg;
  pthread_t id{};
  const int error = pthread_create(&id, nullptr, thread_main, &thread);
  if (error != 0) {
    note_errno(error);
    return false;
  }
  thread.id = 0;
  memcpy(&thread.id, &id, sizeof id);
  thread.running = true;
  return true;
}

void os_thread_join(OsThread& thread) {
  if (!thread.running) return;
  pthread_t id{};
  memcpy(&id, &thread.id, sizeof id);
  (void)pthread_join(id, nullptr);  // a joinable thread of ours: it only waits
  thread.running = false;
}

int os_env_default(const char* name, const char* value) {
  if (getenv(name) != nullptr) return 0;
  if (setenv(name, value, 1) == 0) return 1;
  note_errno(errno);
  return -1;
}

void os_env_clear(const char* name) { (void)unsetenv(name); }  // fails only for a bad name
