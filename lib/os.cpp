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
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

OsSeam g_os_seam;

void os_seam_reset() { g_os_seam = OsSeam{}; }

namespace {

constexpr size_t kPathMax = 4096;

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
  if (length == 0 || length >= kPathMax) return false;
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
  if (fd < 0) return kOsNoHandle;
  struct stat st;
  const bool usable = fd <= INT16_MAX && fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) &&
                      !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
  const int flags = usable ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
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
  errno = EIO;
  return true;
}

}  // namespace

void os_start() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself, as those below it are open by now.
    if (open("/dev/null", O_RDWR) != fd) _exit(1);  // no console to say it on
  }
}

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
    errno = EIO;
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
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  if (g_os_seam.write_budget >= 0) g_os_seam.write_budget -= static_cast<int32_t>(done);
  if (done == want && want < count) errno = ENOSPC;  // the seam's short write, as a full disk gives it
  return static_cast<uint16_t>(done);
}

int32_t os_seek(int16_t handle, int32_t offset, uint16_t origin) {
  if (g_os_seam.refuse_seek) return -1;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t at = lseek(handle, offset, whence);
  if (at < 0 || at > INT32_MAX) return -1;
  return static_cast<int32_t>(at);
}

int16_t os_close(int16_t handle) {
  if (handle == g_os_seam.failing_handle) g_os_seam.failing_handle = -1;  // the number may be reused
  int result = close(handle);
  if (g_os_seam.refuse_close) {
    errno = EIO;  // as a file system that lost a delayed write tells it
    return -1;
  }
  return result == 0 ? 0 : -1;
}

bool os_try_lock(int16_t handle) {
  struct stat st;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return true;  // /dev/null is everyone's
  int result;
  while ((result = flock(handle, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return result == 0 || errno != EWOULDBLOCK;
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

void os_put_err(const char* text, uint16_t count) { (void)fwrite(text, 1, count, stderr); }

bool os_output_ok() { return fflush(stdout) == 0 && ferror(stdout) == 0; }

void os_exit(int status) {
  if (!os_output_ok()) {
    fprintf(stderr, "%s: standard output could not be written; what it shows is incomplete\n",
            program_invocation_short_name);
    if (status == 0) status = 1;
  }
  std::exit(status);
}

uint8_t os_switch_char() { return g_os_seam.switch_char; }

bool os_rename(const char* from, const char* to) {
  char from_path[kPathMax];
  char to_path[kPathMax];
  if (!resolve(from, from_path, false) || !resolve(to, to_path, true)) return false;
  return rename(from_path, to_path) == 0;
}

bool os_remove(const char* name) {
  char path[kPathMax];
  if (!resolve(name, path, false)) return false;
  return unlink(path) == 0;
}

int16_t os_temp_open(char* dst, uint16_t size, const char* prefix) {
  char path[kPathMax];
  int n = 0;
  if (prefix == nullptr) {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    n = snprintf(path, sizeof path, "%s/langtool.XXXXXX", dir);
  } else {
    if (!resolve(prefix, path, true)) return kOsNoHandle;
    n = static_cast<int>(strlen(path));
    n += snprintf(path + n, sizeof path - static_cast<size_t>(n), ".XXXXXX");
  }
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path || n >= size) {
    errno = ENAMETOOLONG;
    return kOsNoHandle;
  }
  const int fd = mkostemp(path, O_CLOEXEC);  // O_EXCL and mode 0600
  if (fd < 0) return kOsNoHandle;
  if (fd > INT16_MAX) {
    (void)unlink(path);
    close(fd);
    errno = EMFILE;
    return kOsNoHandle;
  }
  if (prefix != nullptr) {
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);  // as a file os_create makes
  }
  memcpy(dst, path, static_cast<size_t>(n) + 1);
  return static_cast<int16_t>(fd);
}

bool os_temp_create(char* dst, uint16_t size, const char* prefix) {
  const int16_t handle = os_temp_open(dst, size, prefix);
  if (handle == kOsNoHandle) return false;
  close(handle);
  return true;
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
  if (!resolve(name, path, false) || stat(path, &st) != 0) return node;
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
    if (hop == kLinkHops || n <= 0 || static_cast<size_t>(n) >= sizeof target) return result;
    target[n] = '\0';
    char* slash = strrchr(path, '/');
    const size_t keep = target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
    if (keep + static_cast<size_t>(n) >= sizeof path) return result;
    memcpy(path + keep, target, static_cast<size_t>(n) + 1);
  }
  const size_t length = strlen(path);
  if (length >= size) return result;
  memcpy(dst, path, length + 1);
  result.ok = true;
  return result;
}

int16_t os_open_stream(const char* name) {
  int fd;
  while ((fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY)) < 0 && errno == EINTR) {
  }
  if (fd < 0) return kOsNoHandle;
  struct stat st;
  if (fd > INT16_MAX || fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    close(fd);
    errno = EINVAL;
    return kOsNoHandle;
  }
  return static_cast<int16_t>(fd);
}

int16_t os_dup(int descriptor) {
  if (descriptor == 1) (void)fflush(stdout);
  if (descriptor == 2) (void)fflush(stderr);
  const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return kOsNoHandle;
  if (fd > INT16_MAX) {
    close(fd);
    errno = EMFILE;
    return kOsNoHandle;
  }
  return static_cast<int16_t>(fd);
}

bool os_take_owner_mode(int16_t handle, const OsNode& like) {
  struct stat st;
  if (fstat(handle, &st) != 0) return false;
  bool same_owners = st.st_uid == like.owner && st.st_gid == like.group;
  if (!same_owners && fchown(handle, like.owner, like.group) == 0) same_owners = true;
  if (!same_owners) (void)fchown(handle, static_cast<uid_t>(-1), like.group);  // a group of the user's
  // Set-id bits go with an owner and group that could not be kept, as chown drops them.
  return fchmod(handle, like.mode & (same_owners ? 07777u : 0777u)) == 0;
}

bool os_sync(int16_t handle) { return fsync(handle) == 0 || errno == EINVAL || errno == EROFS; }

bool os_sync_directory(const char* name) {
  char dir[kPathMax];
  const char* slash = strrchr(name, '/');
  const size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - name);
  if (length >= sizeof dir) return false;
  memcpy(dir, name, length);
  dir[length] = '\0';
  const int fd = open(slash == nullptr ? "." : length == 0 ? "/" : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  close(fd);
  return ok;
}

int os_error() { return errno; }

const char* os_error_text(int error) { return strerror(error); }
