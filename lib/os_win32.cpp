// Platform layer over Win32, the Windows side of os.h (os.cpp is the POSIX one).
//
// Names are UTF-8 inside the tools and wide (UTF-16) at every system call, so a
// name outside the ANSI code page works; each is made absolute and given the
// \\?\ form, so paths longer than 260 characters work too. A '/' separates
// directories as '\' does. The file system ignores case itself, so no name is
// matched by hand. Handles are slots of a fixed table over the system's
// HANDLEs: 0, 1 and 2 are the standard handles, the rest are ours. Every file
// is opened with all three share modes, FILE_SHARE_DELETE included, so that a
// file we hold open can still be renamed over or removed, as on Linux.
//
// The reason of a failure is given in the words the Linux build gives for the
// same cause (glibc's texts), from a fixed table of Win32 error codes, so the
// programs say the same on both systems.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define _CRT_RAND_S  // rand_s, over the system's random source
#include <windows.h>
// windows.h first: the headers below use its types.
#include <fcntl.h>  // _O_BINARY, for the C runtime's standard streams
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os.h"

OsSeam g_os_seam;

namespace {

// --- Reasons ------------------------------------------------------------------

// glibc's words for the causes the layer meets, so standard error reads the
// same on Linux and on Windows.
constexpr const char* kNoEntry = "No such file or directory";
constexpr const char* kDenied = "Permission denied";
constexpr const char* kIsDirectory = "Is a directory";
constexpr const char* kNoSpace = "No space left on device";
constexpr const char* kIo = "Input/output error";
constexpr const char* kTooLong = "File name too long";
constexpr const char* kTooMany = "Too many open files";
constexpr const char* kBadHandle = "Bad file descriptor";
constexpr const char* kIllegalSeek = "Illegal seek";
constexpr const char* kOverflow = "Value too large for defined data type";
constexpr const char* kInvalid = "Invalid argument";
constexpr const char* kNotFile = "Is a FIFO or a socket, not a file";
constexpr const char* kReservedName = "a device name reserved by Windows";

struct Reason {
  DWORD code;
  const char* text;
  bool out_of_descriptors;
};
constexpr Reason kReasons[] = {
    {ERROR_FILE_NOT_FOUND, kNoEntry, false},
    {ERROR_PATH_NOT_FOUND, kNoEntry, false},
    {ERROR_INVALID_NAME, kNoEntry, false},
    {ERROR_BAD_PATHNAME, kNoEntry, false},
    {ERROR_BAD_NETPATH, kNoEntry, false},
    {ERROR_BAD_NET_NAME, kNoEntry, false},
    {ERROR_INVALID_DRIVE, kNoEntry, false},
    {ERROR_MOD_NOT_FOUND, kNoEntry, false},
    {ERROR_TOO_MANY_OPEN_FILES, kTooMany, true},
    {ERROR_NO_MORE_SEARCH_HANDLES, kTooMany, true},
    {ERROR_ACCESS_DENIED, kDenied, false},
    {ERROR_SHARING_VIOLATION, kDenied, false},
    {ERROR_LOCK_VIOLATION, kDenied, false},
    {ERROR_PRIVILEGE_NOT_HELD, "Operation not permitted", false},
    {ERROR_INVALID_HANDLE, kBadHandle, false},
    {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory", false},
    {ERROR_OUTOFMEMORY, "Cannot allocate memory", false},
    {ERROR_NO_SYSTEM_RESOURCES, "Cannot allocate memory", false},
    {ERROR_WRITE_PROTECT, "Read-only file system", false},
    {ERROR_NOT_READY, "No such device", false},
    {ERROR_DEV_NOT_EXIST, "No such device", false},
    {ERROR_CRC, kIo, false},
    {ERROR_SEEK, kIo, false},
    {ERROR_SECTOR_NOT_FOUND, kIo, false},
    {ERROR_WRITE_FAULT, kIo, false},
    {ERROR_READ_FAULT, kIo, false},
    {ERROR_GEN_FAILURE, kIo, false},
    {ERROR_IO_DEVICE, kIo, false},
    {ERROR_NOT_SAME_DEVICE, "Invalid cross-device link", false},
    {ERROR_HANDLE_DISK_FULL, kNoSpace, false},
    {ERROR_DISK_FULL, kNoSpace, false},
    {ERROR_NOT_SUPPORTED, "Operation not supported", false},
    {ERROR_CALL_NOT_IMPLEMENTED, "Function not implemented", false},
    {ERROR_FILE_EXISTS, "File exists", false},
    {ERROR_ALREADY_EXISTS, "File exists", false},
    {ERROR_INVALID_PARAMETER, kInvalid, false},
    {ERROR_NEGATIVE_SEEK, kInvalid, false},
    {ERROR_BROKEN_PIPE, "Broken pipe", false},
    {ERROR_NO_DATA, "Broken pipe", false},
    {ERROR_BUFFER_OVERFLOW, kTooLong, false},
    {ERROR_FILENAME_EXCED_RANGE, kTooLong, false},
    {ERROR_DIR_NOT_EMPTY, "Directory not empty", false},
    {ERROR_DIRECTORY, "Not a directory", false},
    {ERROR_FILE_TOO_LARGE, "File too large", false},
    {ERROR_CANT_RESOLVE_FILENAME, "Too many levels of symbolic links", false},
    {ERROR_DELETE_PENDING, kDenied, false},
    {ERROR_NO_UNICODE_TRANSLATION, "Invalid or incomplete multibyte or wide character", false},
};

const char* g_os_reason = "";
bool g_os_out_of_descriptors = false;
char g_unknown_reason[40] = {};

void note_reason(const char* text) {
  g_os_reason = text;
  g_os_out_of_descriptors = text == kTooMany;
}

// Notes why the call that is failing failed, from the system's error code.
void note_code(DWORD code) {
  for (const Reason& reason : kReasons) {
    if (reason.code != code) continue;
    g_os_reason = reason.text;
    g_os_out_of_descriptors = reason.out_of_descriptors;
    return;
  }
  (void)snprintf(g_unknown_reason, sizeof g_unknown_reason, "Unknown error (Windows code %lu)",
                 static_cast<unsigned long>(code));
  g_os_reason = g_unknown_reason;
  g_os_out_of_descriptors = false;
}
void note_last_error() { note_code(GetLastError()); }

}  // namespace

const char* os_error_text() { return g_os_reason; }
bool os_out_of_descriptors() { return g_os_out_of_descriptors; }

void os_seam_reset() { g_os_seam = OsSeam{}; }

namespace {

// --- Names --------------------------------------------------------------------

constexpr size_t kPathMax = kOsPathBytes;
// A UTF-8 name of kPathMax bytes takes at most as many UTF-16 units; room is
// left for the \\?\UNC\ form and for the working directory in front of a
// relative name.
constexpr DWORD kWideMax = kOsPathBytes + 1024;
using WidePath = wchar_t[kWideMax];

bool lower_equal(const char* a, size_t n, const char* word) {
  size_t i = 0;
  for (; i < n && word[i] != '\0'; ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != word[i]) return false;
  }
  return i == n && word[i] == '\0';
}

enum class NameKind : uint8_t { kOrdinary, kNullDevice, kReserved };

// The device names Windows keeps in every directory: CON, PRN, AUX, NUL,
// COM0-9 and LPT0-9 (also with a superscript 1, 2 or 3), and the console's
// CONIN$ and CONOUT$; with any extension, in any case, with trailing dots or
// spaces. A component [at, at+n) is one when what stands before its first
// dot or colon, trailing spaces dropped, is one of those words.
NameKind component_kind(const char* at, size_t n) {
  size_t base = 0;
  while (base < n && at[base] != '.' && at[base] != ':') ++base;
  while (base > 0 && at[base - 1] == ' ') --base;
  if (lower_equal(at, base, "NUL")) return NameKind::kNullDevice;
  constexpr const char* kWords[] = {"CON", "PRN", "AUX", "CONIN$", "CONOUT$"};
  for (const char* word : kWords) {
    if (lower_equal(at, base, word)) return NameKind::kReserved;
  }
  const bool port = base >= 4 && (lower_equal(at, 3, "COM") || lower_equal(at, 3, "LPT"));
  if (port && base == 4 && at[3] >= '0' && at[3] <= '9') return NameKind::kReserved;
  // COM and LPT with a superscript 1, 2 or 3 (in UTF-8), which Windows takes as digits.
  const auto second = static_cast<unsigned char>(port && base == 5 ? at[4] : 0);
  if (port && base == 5 && static_cast<unsigned char>(at[3]) == 0xC2 &&
      (second == 0xB9 || second == 0xB2 || second == 0xB3))
    return NameKind::kReserved;
  return NameKind::kOrdinary;
}

bool separator(char c) { return c == '/' || c == '\\'; }

// Whether a name is, or passes through, a reserved device name. NUL is the
// null device only as the last component; as a directory it leads nowhere.
NameKind name_kind(const char* name) {
  size_t start = 0;
  const size_t length = strlen(name);
  if (length >= 2 && name[1] == ':') start = 2;  // a drive
  while (start < length) {
    while (start < length && separator(name[start])) ++start;
    size_t end = start;
    while (end < length && !separator(name[end])) ++end;
    if (end == start) break;
    const NameKind kind = component_kind(name + start, end - start);
    if (kind == NameKind::kReserved) return kind;
    if (kind == NameKind::kNullDevice) return end == length ? kind : NameKind::kReserved;
    start = end;
  }
  return NameKind::kOrdinary;
}

// UTF-8 to UTF-16 into out (of `room` units), terminated; false (the reason
// noted) when the text is not UTF-8 or does not fit.
bool widen(const char* text, wchar_t* out, DWORD room) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, static_cast<int>(room));
  if (n > 0) return true;
  note_code(GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : GetLastError());
  return false;
}

// UTF-16 to UTF-8 into out (of `room` bytes), terminated; false when it does
// not fit.
bool narrow(const wchar_t* text, char* out, size_t room) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, static_cast<int>(room), nullptr, nullptr);
  if (n > 0) return true;
  note_code(GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : GetLastError());
  return false;
}

// The wide, absolute \\?\ form of a UTF-8 name. Reserved device names are
// refused (they would open the console, a port or a printer, and may wait
// for ever); NUL as the last component is the null device. Nothing here
// allocates: GetFullPathNameW writes into the caller's buffer.
bool wide_path(const char* name, WidePath& out) {
  const size_t length = strlen(name);
  if (length == 0 || length >= kPathMax) {
    note_reason(length == 0 ? kNoEntry : kTooLong);
    return false;
  }
  switch (name_kind(name)) {
    case NameKind::kReserved:
      note_reason(kReservedName);
      return false;
    case NameKind::kNullDevice:
      wcscpy(out, L"\\\\.\\NUL");
      return true;
    case NameKind::kOrdinary:
      break;
  }
  WidePath spelled;
  if (!widen(name, spelled, kWideMax)) return false;
  for (wchar_t* at = spelled; *at != L'\0'; ++at) {
    if (*at == L'/') *at = L'\\';
  }
  if (spelled[0] == L'\\' && spelled[1] == L'\\' && (spelled[2] == L'?' || spelled[2] == L'.') &&
      spelled[3] == L'\\') {
    wcscpy(out, spelled);
    return true;
  }
  // Made absolute (".." and "." taken out, as the \\?\ form takes names
  // literally), then prefixed: \\?\C:\... or \\?\UNC\server\share\...
  constexpr DWORD kPrefix = 8;  // room for \\?\UNC\ in front
  const DWORD got = GetFullPathNameW(spelled, kWideMax - kPrefix, out + kPrefix, nullptr);
  if (got == 0 || got >= kWideMax - kPrefix) {
    if (got == 0) note_last_error();
    if (got != 0) note_reason(kTooLong);
    return false;
  }
  wchar_t* full = out + kPrefix;
  if (full[0] == L'\\' && full[1] == L'\\') {  // \\server\share: \\?\UNC\server\share
    memmove(out, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
    memmove(out + 7, full + 1, (wcslen(full + 1) + 1) * sizeof(wchar_t));
  } else {
    memmove(out, L"\\\\?\\", 4 * sizeof(wchar_t));
    memmove(out + 4, full, (wcslen(full) + 1) * sizeof(wchar_t));
  }
  return true;
}

// --- Handles ------------------------------------------------------------------

// The slot table: slot N holds the system's handle of our handle N. 0, 1 and
// 2 stand for the standard handles and are never handed out.
constexpr int kSlots = 512;
constexpr int kFirstOwn = 3;
struct Slots {
  HANDLE handles[kSlots] = {};
  DWORD types[kSlots] = {};  // FILE_TYPE_DISK, _CHAR or _PIPE
};
Slots g_slots;

HANDLE system_handle(int16_t handle) {
  if (handle < 0 || handle >= kSlots) return INVALID_HANDLE_VALUE;
  if (handle < kFirstOwn) {
    const DWORD which = handle == 0 ? STD_INPUT_HANDLE : handle == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE standard = GetStdHandle(which);
    return standard == nullptr ? INVALID_HANDLE_VALUE : standard;
  }
  return g_slots.handles[handle] == nullptr ? INVALID_HANDLE_VALUE : g_slots.handles[handle];
}

DWORD handle_type(int16_t handle) {
  if (handle >= kFirstOwn && handle < kSlots) return g_slots.types[handle];
  return GetFileType(system_handle(handle));
}

// Takes a system handle into a free slot; closes it and answers -1 when the
// table is full.
int16_t take_slot(HANDLE system) {
  for (int slot = kFirstOwn; slot < kSlots; ++slot) {
    if (g_slots.handles[slot] != nullptr) continue;
    g_slots.handles[slot] = system;
    g_slots.types[slot] = GetFileType(system);
    return static_cast<int16_t>(slot);
  }
  CloseHandle(system);
  note_reason(kTooMany);
  return kOsNoHandle;
}

bool slots_free(int count) {
  int free = 0;
  for (int slot = kFirstOwn; slot < kSlots && free < count; ++slot) {
    if (g_slots.handles[slot] == nullptr) ++free;
  }
  return free >= count;
}

// Pipes a library opens by name (os_named_pipe): the read end waits for
// the library's open before its first read, and our write end stands for a
// writer that may never come: closing it opens and closes the name once, so
// a reader still waiting sees the end.
struct NamedPipes {
  bool waiting[kSlots] = {};     // a read end whose writer has not been waited for
  uint32_t serial[kSlots] = {};  // a write end: the serial in its pipe's name (0: none)
  uint32_t last = 0;             // the serial last given
};
NamedPipes g_named_pipes;

int pipe_name(char* dst, size_t size, uint32_t serial) {
  return snprintf(dst, size, "\\\\.\\pipe\\vorn-%lu-%lu", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(serial));
}

void pipe_wait_for_writer(int16_t handle) {
  if (handle < kFirstOwn || handle >= kSlots || !g_named_pipes.waiting[handle]) return;
  g_named_pipes.waiting[handle] = false;
  // Fails with ERROR_PIPE_CONNECTED or ERROR_NO_DATA when the writer came
  // (and went) first; ReadFile then reads what it wrote, or the end.
  (void)ConnectNamedPipe(g_slots.handles[handle], nullptr);
}

void pipe_release(int16_t handle) {
  if (handle < kFirstOwn || handle >= kSlots) return;
  g_named_pipes.waiting[handle] = false;
  if (g_named_pipes.serial[handle] == 0) return;
  char name[64];
  (void)pipe_name(name, sizeof name, g_named_pipes.serial[handle]);
  g_named_pipes.serial[handle] = 0;
  // Opens when the library never did, which ends the pipe for its reader;
  // busy when the library has had it, which ended it already.
  HANDLE writer = CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD attributes_of(const wchar_t* path) { return GetFileAttributesW(path); }

bool is_directory(const wchar_t* path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Notes why an open or a move of `path` failed, in the words Linux gives:
// a directory is "Is a directory" where Windows only denies access, and a
// name that runs through a file as if it were a folder is "Not a
// directory" where Windows says the path is not found.
void note_name_failure(DWORD code, const wchar_t* path) {
  if (code == ERROR_ACCESS_DENIED && is_directory(path)) {
    note_reason(kIsDirectory);
    return;
  }
  const bool missing = code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ||
                       code == ERROR_DIRECTORY || code == ERROR_INVALID_NAME;
  const size_t length = wcslen(path);
  if (missing && length < kWideMax) {
    WidePath prefix;
    wcscpy(prefix, path);
    // Past \\?\ (or \\.\): each folder in turn, never the last component.
    for (size_t at = 4; at < length; ++at) {
      if (prefix[at] != L'\\') continue;
      prefix[at] = L'\0';
      const DWORD attributes = GetFileAttributesW(prefix);
      prefix[at] = L'\\';
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        note_reason("Not a directory");
        return;
      }
    }
  }
  note_code(code);
}

// Opens a file the tools read or write. A directory and a pipe are refused
// (as on Linux, where a FIFO would make the open wait); a character device
// (NUL) is taken.
int16_t open_file(const char* name, DWORD access, DWORD disposition) {
  WidePath path;
  if (!wide_path(name, path)) return kOsNoHandle;
  HANDLE system = CreateFileW(path, access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (system == INVALID_HANDLE_VALUE) {
    note_name_failure(GetLastError(), path);
    return kOsNoHandle;
  }
  const DWORD type = GetFileType(system);
  if (type == FILE_TYPE_PIPE) {
    CloseHandle(system);
    note_reason(kNotFile);
    return kOsNoHandle;
  }
  return take_slot(system);
}

// The seam's error point, a bad spot in whichever file reaches it: the read
// that brings bytes from past it hands them back and fails, and so does
// every later read of that handle. A file that ends before the point reads
// as it is.
bool seam_read_fails(int16_t handle, size_t& done) {
  if (g_os_seam.read_error_at < 0) return false;
  const auto left = static_cast<size_t>(g_os_seam.read_error_at);
  if (done <= left) {
    g_os_seam.read_error_at -= static_cast<int32_t>(done);
    return false;
  }
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(done - left);
  (void)SetFilePointerEx(system_handle(handle), back, nullptr, FILE_CURRENT);
  done = left;
  g_os_seam.read_error_at = -1;
  g_os_seam.failing_handle = handle;
  note_reason(kIo);
  return true;
}

bool seam_sync_fails() {
  if (g_os_seam.syncs_left < 0) return false;
  if (g_os_seam.syncs_left > 0) {
    --g_os_seam.syncs_left;
    return false;
  }
  note_reason(kIo);
  return true;
}

// --- Scratch files and the console's signals ----------------------------------

// The scratch table. A slot's path is written before the slot is marked used
// and the mark is cleared before the path may change, so the console handler
// (which runs on a thread of its own) never removes a half-written path.
struct ScratchTable {
  char paths[kOsScratchSlots][kPathMax] = {};
  std::atomic<int> used[kOsScratchSlots] = {};
  bool handler_installed = false;
};
ScratchTable g_scratch;

void remove_listed() {
  for (int slot = 0; slot < kOsScratchSlots; ++slot) {
    if (g_scratch.used[slot].load(std::memory_order_acquire) == 0) continue;
    WidePath path;
    if (wide_path(g_scratch.paths[slot], path)) (void)DeleteFileW(path);
  }
}

// Holding off: the console handler waits while the main thread holds, and
// does its clean-up at the release, as a blocked signal acts when unblocked.
struct Held {
  std::atomic<int> depth{0};
  HANDLE released = nullptr;  // a manual-reset event, set while nothing is held
};
Held g_held;

// Ctrl-C, Ctrl-Break, a closed console window, a log-off or a shut-down: the
// listed files go, then the default handler ends the process as it would
// have (for Ctrl-C with STATUS_CONTROL_C_EXIT).
BOOL WINAPI console_event(DWORD) {
  if (g_held.released != nullptr) (void)WaitForSingleObject(g_held.released, INFINITE);
  remove_listed();
  return FALSE;
}

void install_handler() {
  if (g_held.released == nullptr) g_held.released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  (void)SetConsoleCtrlHandler(console_event, TRUE);
  g_scratch.handler_installed = true;
}

// The clean-up held off for the life of the record.
struct SignalsHeld {
  SignalsHeld() { os_signals_hold(); }
  ~SignalsHeld() { os_signals_release(); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// --- Standard streams ---------------------------------------------------------

char g_program[64] = "program";  // the program's name, for the line os_exit may write
char g_out_buffer[8192];

// The program's own name without folder and ".exe", as Linux's
// program_invocation_short_name gives it.
void learn_program_name() {
  wchar_t module[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const wchar_t* base = module;
  for (const wchar_t* at = module; *at != L'\0'; ++at) {
    if (*at == L'\\' || *at == L'/') base = at + 1;
  }
  char utf8[sizeof g_program];
  if (!narrow(base, utf8, sizeof utf8)) return;
  size_t length = strlen(utf8);
  if (length > 4 && lower_equal(utf8 + length - 4, 4, ".EXE")) length -= 4;
  utf8[length] = '\0';
  memcpy(g_program, utf8, length + 1);
}

bool standard_handle_usable(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

}  // namespace

void os_signals_hold() {
  if (g_held.depth.fetch_add(1) > 0) return;
  if (g_held.released != nullptr) (void)ResetEvent(g_held.released);
}

void os_signals_release() {
  int depth = g_held.depth.load();
  if (depth == 0) return;
  if (g_held.depth.fetch_sub(1) != 1) return;
  if (g_held.released != nullptr) (void)SetEvent(g_held.released);
}

namespace {

// Files the C runtime opens without naming a mode are binary, from before
// main (tests included): libgettextpo reads a PO file with fopen(name, "r"),
// and text mode would end it at a Ctrl-Z (0x1A) and turn CR LF into LF.
// (mingw-w64's binmode.o, meant for this, sets nothing in the runtime this
// toolchain links.) The standard streams are made binary here as well as in
// os_start, so that a test, which has no os_start, writes what the program
// writes, and a reader of its output in binary sees no CR that the program
// would not write.
bool binary_by_default() {
  *__p__fmode() = _O_BINARY;
  for (int fd = 0; fd <= 2; ++fd) (void)_setmode(fd, _O_BINARY);
  return true;
}
const bool g_binary_by_default = binary_by_default();

}  // namespace

void os_start() {
  // Standard handles that are missing (NULL, or closed by the parent) are
  // opened on NUL, so that what the program writes there goes nowhere
  // instead of failing, and no file opened later takes their place.
  constexpr DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  FILE* const streams[] = {stdin, stdout, stderr};
  for (int fd = 0; fd <= 2; ++fd) {
    if (standard_handle_usable(GetStdHandle(kWhich[fd])) && _fileno(streams[fd]) == fd) continue;
    HANDLE nul = CreateFileW(L"\\\\.\\NUL", GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             0, nullptr);
    const int opened =
        nul == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(nul), _O_BINARY);
    // _dup2 puts the descriptor in place and makes it the standard handle.
    if (opened < 0 || _dup2(opened, fd) != 0) ExitProcess(1);  // no console to say it on
    (void)_close(opened);
    // The C runtime found no handle at its start and left the stream
    // without a descriptor (fileno -2), where freopen will not go: the
    // stream is given its own one back. (msvcrt's FILE is an open record;
    // a C runtime whose FILE is opaque would need another way here.)
    streams[fd]->_file = fd;
  }
  // Binary: the C runtime's text mode would put a CR before every LF on
  // standard error and double the CRs the tools write themselves.
  for (int fd = 0; fd <= 2; ++fd) (void)_setmode(fd, _O_BINARY);
  if (!os_stdout_is_terminal()) (void)setvbuf(stdout, g_out_buffer, _IOFBF, sizeof g_out_buffer);
  learn_program_name();
}

namespace {

// The arguments as UTF-8: all their text, and a pointer to each.
constexpr int kArguments = 512;
struct Arguments {
  char text[32768 * 3];  // the longest command line Windows takes, three bytes a unit at most
  char* pointers[kArguments + 1] = {};
};
Arguments g_arguments;

}  // namespace

char** os_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return argv;
  // The C runtime splits the line itself; where the two splits differ in
  // number, its argv stands.
  bool fits = count == argc && count <= kArguments;
  size_t used = 0;
  for (int i = 0; fits && i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, g_arguments.text + used,
                                      static_cast<int>(sizeof g_arguments.text - used), nullptr, nullptr);
    fits = n > 0;
    g_arguments.pointers[i] = g_arguments.text + used;
    used += static_cast<size_t>(n > 0 ? n : 0);
  }
  (void)LocalFree(wide);
  if (!fits) return argv;
  g_arguments.pointers[count] = nullptr;
  return g_arguments.pointers;
}

int16_t os_open(const char* name, uint8_t access) {
  const DWORD rights = access == kOsWrite       ? GENERIC_WRITE
                       : access == kOsReadWrite ? GENERIC_READ | GENERIC_WRITE
                                                : GENERIC_READ;
  return open_file(name, rights, OPEN_EXISTING);
}

int16_t os_create(const char* name) {
  // Opened whole and then emptied, rather than CREATE_ALWAYS, which would
  // also reset the file's attributes (and refuse a hidden one).
  const int16_t handle = open_file(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == kOsNoHandle || handle_type(handle) != FILE_TYPE_DISK) return handle;
  if (SetEndOfFile(system_handle(handle)) == 0) {
    note_last_error();
    (void)os_close(handle);
    return kOsNoHandle;
  }
  return handle;
}

OsRead os_read_checked(int16_t handle, void* dst, uint16_t count) {
  if (handle == g_os_seam.failing_handle) {
    note_reason(kIo);
    return {0, true};
  }
  size_t want = count;
  if (g_os_seam.read_budget >= 0 && want > static_cast<size_t>(g_os_seam.read_budget))
    want = static_cast<size_t>(g_os_seam.read_budget);
  pipe_wait_for_writer(handle);
  HANDLE system = system_handle(handle);
  size_t done = 0;
  bool failed = false;
  while (done < want) {
    DWORD got = 0;
    if (ReadFile(system, static_cast<char*>(dst) + done, static_cast<DWORD>(want - done), &got, nullptr) ==
        0) {
      const DWORD code = GetLastError();
      // A pipe whose writer is gone, or a file's end: the end, not a failure.
      if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) {
        failed = true;
        note_code(code);
      }
      break;
    }
    if (got == 0) break;
    done += got;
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
  HANDLE system = system_handle(handle);
  size_t done = 0;
  while (done < want) {
    DWORD put = 0;
    if (WriteFile(system, static_cast<const char*>(src) + done, static_cast<DWORD>(want - done), &put,
                  nullptr) == 0) {
      note_last_error();
      break;
    }
    if (put == 0) break;
    done += put;
  }
  if (done < count && want < count) note_reason(kNoSpace);  // the seam's budget, as a full disk
  if (g_os_seam.write_budget >= 0) g_os_seam.write_budget -= static_cast<int32_t>(done);
  return static_cast<uint16_t>(done);
}

int32_t os_seek(int16_t handle, int32_t offset, uint16_t origin) {
  if (g_os_seam.refuse_seek) {
    note_reason(kIllegalSeek);  // as a terminal answers
    return -1;
  }
  const DWORD type = handle_type(handle);
  if (type == FILE_TYPE_CHAR) return 0;  // as lseek on /dev/null answers
  if (type != FILE_TYPE_DISK) {
    note_reason(type == FILE_TYPE_UNKNOWN ? kBadHandle : kIllegalSeek);
    return -1;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER at;
  const DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  if (SetFilePointerEx(system_handle(handle), distance, &at, method) == 0) {
    note_last_error();
    return -1;
  }
  if (at.QuadPart > INT32_MAX) {
    note_reason(kOverflow);
    return -1;
  }
  return static_cast<int32_t>(at.QuadPart);
}

int16_t os_close(int16_t handle) {
  if (handle == g_os_seam.failing_handle) g_os_seam.failing_handle = -1;  // the number may be reused
  bool closed = false;
  if (handle >= kFirstOwn && handle < kSlots && g_slots.handles[handle] != nullptr) {
    pipe_release(handle);
    closed = CloseHandle(g_slots.handles[handle]) != 0;
    if (!closed) note_last_error();
    g_slots.handles[handle] = nullptr;
    g_slots.types[handle] = 0;
  } else {
    note_reason(kBadHandle);
  }
  if (g_os_seam.refuse_close) {
    note_reason(kIo);
    return -1;
  }
  return closed ? 0 : -1;
}

namespace {

// The local time of a UTC time by the rules of its own year (the bias and
// the daylight saving in force at that date, not today's).
bool utc_to_local(const SYSTEMTIME& utc, SYSTEMTIME& local) {
  TIME_ZONE_INFORMATION zone;
  if (GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) == 0)
    return SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != 0;
  return SystemTimeToTzSpecificLocalTime(&zone, &utc, &local) != 0;
}

bool local_to_utc(const SYSTEMTIME& local, SYSTEMTIME& utc) {
  TIME_ZONE_INFORMATION zone;
  if (GetTimeZoneInformationForYear(local.wYear, nullptr, &zone) == 0)
    return TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) != 0;
  return TzSpecificLocalTimeToSystemTime(&zone, &local, &utc) != 0;
}

}  // namespace

bool os_get_stamp(int16_t handle, uint16_t& time, uint16_t& date) {
  FILETIME written;
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (GetFileTime(system_handle(handle), nullptr, nullptr, &written) == 0 ||
      FileTimeToSystemTime(&written, &utc) == 0 || !utc_to_local(utc, local))
    return false;
  int year = local.wYear - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  time = static_cast<uint16_t>(local.wHour * 2048 + local.wMinute * 32 + local.wSecond / 2);
  date = static_cast<uint16_t>(year * 512 + local.wMonth * 32 + local.wDay);
  return true;
}

bool os_set_stamp(int16_t handle, uint16_t time, uint16_t date) {
  // The fields are taken as mktime takes them: one out of its range carries
  // into the next (a month 13 is January of the year after, an hour 31 is
  // 7 the next morning), so the words the Linux build would set, this sets.
  int year = (date >> 9) + 1980;
  int month = ((date >> 5) & 15) - 1;  // from 0
  year += month / 12;
  month %= 12;
  if (month < 0) {
    month += 12;
    --year;
  }
  SYSTEMTIME first{};
  first.wYear = static_cast<WORD>(year);
  first.wMonth = static_cast<WORD>(month + 1);
  first.wDay = 1;
  FILETIME month_start;
  if (SystemTimeToFileTime(&first, &month_start) == 0) return false;
  constexpr long long kTicksPerSecond = 10000000;
  const long long seconds = (static_cast<long long>(date & 31) - 1) * 86400 + (time >> 11) * 3600LL +
                            ((time >> 5) & 63) * 60LL + (time & 31) * 2LL;
  ULARGE_INTEGER ticks;
  ticks.LowPart = month_start.dwLowDateTime;
  ticks.HighPart = month_start.dwHighDateTime;
  ticks.QuadPart += static_cast<unsigned long long>(seconds * kTicksPerSecond);
  FILETIME local_ticks;
  local_ticks.dwLowDateTime = ticks.LowPart;
  local_ticks.dwHighDateTime = ticks.HighPart;
  SYSTEMTIME local;
  SYSTEMTIME utc;
  FILETIME stamp;
  if (FileTimeToSystemTime(&local_ticks, &local) == 0 || !local_to_utc(local, utc) ||
      SystemTimeToFileTime(&utc, &stamp) == 0)
    return false;
  return SetFileTime(system_handle(handle), nullptr, &stamp, &stamp) != 0;
}

void os_putc(uint8_t c) { (void)putc(c, stdout); }

void os_put(const void* bytes, uint16_t count) { (void)fwrite(bytes, 1, count, stdout); }

void os_put_err(const char* text, uint16_t count) {
  (void)fwrite(text, 1, count, stderr);
  (void)fflush(stderr);
}

bool os_stdout_is_terminal() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode) != 0;
}

bool os_output_ok() { return fflush(stdout) == 0 && ferror(stdout) == 0; }

void os_exit(int status) {
  if (!os_output_ok()) {
    fprintf(stderr, "%s: standard output could not be written; what it shows is incomplete\n", g_program);
    if (status == 0) status = 1;
  }
  os_scratch_remove_all();
  std::exit(status);
}

uint8_t os_switch_char() { return g_os_seam.switch_char; }

namespace {

// FILE_RENAME_INFO's extended form (FileRenameInfoEx), newer than the
// headers at hand: its flags word stands where ReplaceIfExists does.
constexpr int kFileRenameInfoEx = 22;
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// A rename by handle with POSIX semantics: the target goes at once even when
// another handle holds it open, as rename(2) does. False when the system
// does not offer it (then MoveFileExW is used).
bool rename_posix(const wchar_t* from, const wchar_t* to) {
  HANDLE source = CreateFileW(from, DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (source == INVALID_HANDLE_VALUE) return false;
  const size_t length = wcslen(to);
  alignas(FILE_RENAME_INFO) unsigned char record[sizeof(FILE_RENAME_INFO) + kWideMax * sizeof(wchar_t)];
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(record);
  memset(record, 0, sizeof(FILE_RENAME_INFO));
  const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  memcpy(record, &flags, sizeof flags);  // Flags, in ReplaceIfExists' place
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
  memcpy(info->FileName, to, (length + 1) * sizeof(wchar_t));
  const BOOL done =
      SetFileInformationByHandle(source, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
                                 static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + length * 2));
  CloseHandle(source);
  return done != 0;
}

// Wine refuses to replace a file that any handle holds open, whatever its
// share mode (Windows itself replaces one whose handles all share deletion).
// There the old file is first moved aside, beside it under a name of its
// own, the new one put in its place, and the old one removed: it lingers,
// unnamed, until its last handle closes, as on Linux. A handle that refused
// deletion refuses the move aside too, and nothing moves. Should the second
// move fail, the old file goes back.
bool replace_held_open(const wchar_t* from, const wchar_t* to) {
  const DWORD attributes = GetFileAttributesW(to);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
    return false;
  WidePath aside;
  const size_t length = wcslen(to);
  constexpr size_t kAdded = 12;  // ".old-" and seven random characters
  if (length + kAdded >= kWideMax) return false;
  unsigned int random = 0;
  if (rand_s(&random) != 0) random = GetTickCount();
  (void)swprintf(aside, kWideMax, L"%ls.old-%07x", to, random & 0xFFFFFFFu);
  if (MoveFileExW(to, aside, 0) == 0) return false;
  if (MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != 0) {
    (void)DeleteFileW(aside);
    return true;
  }
  (void)MoveFileExW(aside, to, 0);
  return false;
}

}  // namespace

bool os_rename(const char* from, const char* to) {
  WidePath from_path;
  WidePath to_path;
  if (!wide_path(from, from_path) || !wide_path(to, to_path)) return false;
  if (g_os_seam.renames_left == 0) {
    note_reason(kIo);
    return false;
  }
  if (g_os_seam.renames_left > 0) --g_os_seam.renames_left;
  if (rename_posix(from_path, to_path)) return true;
  if (MoveFileExW(from_path, to_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED && replace_held_open(from_path, to_path)) return true;
  note_name_failure(code, GetFileAttributesW(from_path) == INVALID_FILE_ATTRIBUTES ? from_path : to_path);
  return false;
}

bool os_is_file(const char* name) {
  WidePath path;
  if (!wide_path(name, path)) return false;
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;  // a device has none
}

bool os_remove(const char* name) {
  WidePath path;
  if (!wide_path(name, path)) return false;
  if (DeleteFileW(path) != 0) return true;
  note_name_failure(GetLastError(), path);
  return false;
}

namespace {

// Makes path[0..n) + ".XXXXXX" anew and exclusively (CREATE_NEW), six
// random characters from the system's random source; the slot, or -1.
// path holds the name made.
int16_t make_temp(char (&path)[kPathMax], size_t n, uint16_t fits) {
  constexpr size_t kAdded = 7;
  if (n + kAdded >= sizeof path || n + kAdded >= fits) {
    note_reason(kTooLong);
    return kOsNoHandle;
  }
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    path[n] = '.';
    for (size_t i = 1; i < kAdded; ++i) {
      unsigned int random = 0;
      if (rand_s(&random) != 0)
        random = GetTickCount() ^ (static_cast<unsigned int>(attempt) * 7919u + static_cast<unsigned int>(i));
      path[n + i] = kLetters[random % (sizeof kLetters - 1)];
    }
    path[n + kAdded] = '\0';
    WidePath wide;
    if (!wide_path(path, wide)) return kOsNoHandle;
    HANDLE system = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (system != INVALID_HANDLE_VALUE) {
      const int16_t handle = take_slot(system);
      if (handle == kOsNoHandle) (void)DeleteFileW(wide);  // no slot for it: nothing is left behind
      return handle;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      note_name_failure(code, wide);
      return kOsNoHandle;
    }
  }
  note_code(ERROR_FILE_EXISTS);
  return kOsNoHandle;
}

// The folder for private scratch files: TMPDIR first (as on Linux, and as a
// user of both systems sets it), then TMP and TEMP, then the system's own.
bool temp_folder(char* out, size_t room) {
  constexpr const wchar_t* kNames[] = {L"TMPDIR", L"TMP", L"TEMP"};
  WidePath value;
  for (const wchar_t* variable : kNames) {
    const DWORD n = GetEnvironmentVariableW(variable, value, kWideMax);
    if (n > 0 && n < kWideMax) return narrow(value, out, room);
  }
  const DWORD n = GetTempPathW(kWideMax, value);
  if (n == 0 || n >= kWideMax) {
    note_last_error();
    return false;
  }
  return narrow(value, out, room);
}

}  // namespace

int16_t os_temp_open(char* dst, uint16_t size, const char* prefix) {
  char path[kPathMax];
  size_t n = 0;
  if (prefix == nullptr) {
    if (!temp_folder(path, sizeof path)) return kOsNoHandle;
    n = strlen(path);
    while (n > 0 && separator(path[n - 1])) --n;
    const int written = snprintf(path + n, sizeof path - n, "\\langtool");
    if (written <= 0 || n + static_cast<size_t>(written) >= sizeof path) {
      note_reason(kTooLong);
      return kOsNoHandle;
    }
    n += static_cast<size_t>(written);
  } else {
    n = strlen(prefix);
    if (n >= sizeof path) {
      note_reason(kTooLong);
      return kOsNoHandle;
    }
    memcpy(path, prefix, n + 1);
  }
  const int16_t handle = make_temp(path, n, size);
  if (handle == kOsNoHandle) return kOsNoHandle;
  memcpy(dst, path, strlen(path) + 1);
  if (g_os_seam.temp_made != nullptr) g_os_seam.temp_made();
  return handle;
}

bool os_temp_create(char* dst, uint16_t size, const char* prefix) {
  const int16_t handle = os_temp_open(dst, size, prefix);
  if (handle == kOsNoHandle) return false;
  (void)os_close(handle);
  return true;
}

namespace {

// What a symbolic link finally leads to, as the system opens it (UTF-8, in
// the usual spelling rather than the \\?\ form); is_link false, and
// nothing written, for a name that is no link. False when it cannot be
// followed.
bool link_target(const wchar_t* path, char* out, size_t room, bool& is_link) {
  const DWORD attributes = GetFileAttributesW(path);
  is_link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!is_link) return true;
  HANDLE system =
      CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (system == INVALID_HANDLE_VALUE) {
    note_last_error();
    return false;
  }
  WidePath final_path;
  const DWORD n = GetFinalPathNameByHandleW(system, final_path, kWideMax, FILE_NAME_NORMALIZED);
  CloseHandle(system);
  if (n == 0 || n >= kWideMax) {
    note_reason(kTooLong);
    return false;
  }
  const wchar_t* shown = final_path;
  if (wcsncmp(shown, L"\\\\?\\UNC\\", 8) == 0) {  // \\?\UNC\server\share: \\server\share
    shown += 6;
    final_path[6] = L'\\';
  } else if (wcsncmp(shown, L"\\\\?\\", 4) == 0) {
    shown += 4;
  }
  return narrow(shown, out, room);
}

}  // namespace

OsReplacement os_replace_open(const char* name, char* target, uint16_t target_size, char* scratch,
                              uint16_t scratch_size) {
  WidePath path;
  if (!wide_path(name, path)) return {};
  // A symbolic link stays a link: what it leads to is replaced, in its own folder.
  char linked[kPathMax];
  bool is_link = false;
  if (!link_target(path, linked, sizeof linked, is_link)) return {};
  if (is_link) {
    name = linked;
    if (!wide_path(name, path)) return {};
  }
  const size_t n = strlen(name);
  if (n >= target_size) {
    note_reason(kTooLong);
    return {};
  }
  memcpy(target, name, n + 1);
  const DWORD attributes = attributes_of(path);
  const bool present = attributes != INVALID_FILE_ATTRIBUTES;
  // A device (NUL, or what a Linux device node shows as under Wine): nothing
  // can be put in its place, so it is written straight through. A pipe is
  // refused as a FIFO is.
  DWORD type = FILE_TYPE_DISK;
  if (wcscmp(path, L"\\\\.\\NUL") == 0) {
    type = FILE_TYPE_CHAR;
  } else if (_wcsnicmp(path, L"\\\\.\\pipe\\", 9) == 0) {  // not probed: an open would take an instance
    type = FILE_TYPE_PIPE;
  } else if (!present || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // Probed even without attributes: Wine gives a device none.
    HANDLE probe = CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      type = GetFileType(probe);
      CloseHandle(probe);
    }
  }
  if (type == FILE_TYPE_CHAR) {
    if (scratch_size > 0) scratch[0] = '\0';
    const int16_t handle = open_file(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    return {handle, handle != kOsNoHandle};
  }
  if (type == FILE_TYPE_PIPE) {
    note_reason(kNotFile);
    return {};
  }
  if (present && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    note_reason(kIsDirectory);
    return {};
  }
  if (present && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {  // as emptying it in place would be refused
    note_reason(kDenied);
    return {};
  }
  const SignalsHeld held;
  char made[kPathMax];
  memcpy(made, name, n + 1);
  const int16_t handle = make_temp(made, n, scratch_size);
  if (handle == kOsNoHandle) return {};
  const int slot = os_scratch_add(made);
  if (slot == kOsNoScratch) {
    note_reason("too many scratch files at once");
    (void)os_close(handle);
    WidePath wide;
    if (wide_path(made, wide)) (void)DeleteFileW(wide);
    return {};
  }
  if (present) {
    // What a file carries over on Windows: its hidden, system and archive
    // marks. Its access control list is the folder's, as a new file's is.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((attributes & kKept) != 0) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = attributes & kKept;
      (void)SetFileInformationByHandle(system_handle(handle), FileBasicInfo, &basic, sizeof basic);
    }
  }
  memcpy(scratch, made, strlen(made) + 1);
  return {handle, false, slot};
}

namespace {

// The byte the lock covers: far past any data, as LockFileEx's locks are
// mandatory over their range and must not stop a reader of the file.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;

bool same_file(HANDLE a, const wchar_t* path) {
  BY_HANDLE_FILE_INFORMATION held;
  if (GetFileInformationByHandle(a, &held) == 0) return false;
  HANDLE b = CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (b == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION named;
  const bool got = GetFileInformationByHandle(b, &named) != 0;
  CloseHandle(b);
  return got && held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
}

}  // namespace

OsLock os_lock_name(const char* name) {
  const SignalsHeld held;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    WidePath path;
    if (!wide_path(name, path)) return {};
    HANDLE system =
        CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (system == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      const DWORD attributes = attributes_of(path);
      const bool unreadable = attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_ACCESS_DENIED;
      if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        note_reason(kIsDirectory);
        return {};
      }
      // A file that is there but cannot be opened, though not read-only: its
      // holder removed it while another handle still had it open, and the
      // name lingers until that closes. A run is letting go or stepping in
      // right now: busy, so that two runs never write at once.
      if (code == ERROR_ACCESS_DENIED && (unreadable || (attributes != INVALID_FILE_ATTRIBUTES &&
                                                         (attributes & FILE_ATTRIBUTE_READONLY) == 0)))
        return {kOsNoHandle, true};
      note_code(code);
      return {};
    }
    if (GetFileType(system) != FILE_TYPE_DISK) {
      note_reason("not a regular file");
      CloseHandle(system);
      return {};
    }
    if (g_os_seam.lock_opened != nullptr) g_os_seam.lock_opened();
    OVERLAPPED where{};
    where.Offset = kLockOffsetLow;
    where.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(system, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) == 0) {
      const DWORD code = GetLastError();
      CloseHandle(system);
      if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return {kOsNoHandle, true};
      note_code(code);
      return {};
    }
    if (same_file(system, path)) {
      const int16_t handle = take_slot(system);
      if (handle == kOsNoHandle) return {};
      return {handle, false, os_scratch_add(name)};
    }
    CloseHandle(system);  // removed or replaced by the run that held it: try the name again
  }
  note_reason("the lock file keeps being replaced");
  return {};
}

void os_unlock(OsLock& lock) {
  if (lock.handle == kOsNoHandle) return;
  // Out of the table first: a console event that comes later must not
  // remove the name once another run may have made it anew. The file goes
  // while the lock is still held, so a run waiting on it finds the name free.
  const int slot = lock.scratch_slot;
  if (slot >= 0 && slot < kOsScratchSlots && g_scratch.used[slot].load() != 0) {
    WidePath path;
    const bool named = wide_path(g_scratch.paths[slot], path);
    os_scratch_drop(slot);
    if (named) (void)DeleteFileW(path);
  }
  (void)os_close(lock.handle);
  lock = OsLock{};
}

bool os_sync(int16_t handle) {
  if (seam_sync_fails()) return false;
  if (handle_type(handle) != FILE_TYPE_DISK) return true;  // a device or a pipe keeps nothing to write
  if (FlushFileBuffers(system_handle(handle)) != 0) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_FUNCTION) return true;  // opened to read only
  note_code(code);
  return false;
}

bool os_sync_directory(const char* name) {
  if (seam_sync_fails()) return false;
  // Windows writes a folder's entries with the rename (MOVEFILE_WRITE_THROUGH):
  // the folder only has to be there.
  char dir[kPathMax];
  size_t n = strlen(name);
  while (n > 0 && !separator(name[n - 1])) --n;
  if (n >= sizeof dir) {
    note_reason(kTooLong);
    return false;
  }
  memcpy(dir, name, n);
  dir[n] = '\0';
  WidePath path;
  if (!wide_path(n == 0 ? "." : dir, path)) return false;
  if (is_directory(path)) return true;
  note_last_error();
  return false;
}

int os_scratch_add(const char* path) {
  const size_t length = strlen(path);
  if (length == 0 || length >= kPathMax) return kOsNoScratch;
  // Made absolute now, as the working directory may change before a console
  // event comes.
  WidePath wide;
  char absolute[kPathMax];
  const bool made = wide_path(path, wide) && narrow(wide, absolute, sizeof absolute);
  const char* listed = made ? absolute : path;
  for (int slot = 0; slot < kOsScratchSlots; ++slot) {
    if (g_scratch.used[slot].load() != 0) continue;
    memcpy(g_scratch.paths[slot], listed, strlen(listed) + 1);
    if (!g_scratch.handler_installed) install_handler();
    g_scratch.used[slot].store(1, std::memory_order_release);
    return slot;
  }
  return kOsNoScratch;
}

void os_scratch_drop(int slot) {
  if (slot < 0 || slot >= kOsScratchSlots) return;
  g_scratch.used[slot].store(0, std::memory_order_release);
}

bool os_scratch_rename(int slot, const char* to) {
  if (slot < 0 || slot >= kOsScratchSlots || g_scratch.used[slot].load() == 0) return false;
  const SignalsHeld held;
  if (!os_rename(g_scratch.paths[slot], to)) return false;
  os_scratch_drop(slot);
  return true;
}

void os_scratch_remove(int slot) {
  if (slot < 0 || slot >= kOsScratchSlots || g_scratch.used[slot].load() == 0) return;
  const SignalsHeld held;
  WidePath path;
  if (wide_path(g_scratch.paths[slot], path) && DeleteFileW(path) == 0) note_last_error();
  os_scratch_drop(slot);
}

void os_scratch_remove_all() {
  remove_listed();
  for (int slot = 0; slot < kOsScratchSlots; ++slot) os_scratch_drop(slot);
}

bool os_utc_time(OsUtcTime& out) {
  SYSTEMTIME utc;
  if (const char* epoch = getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long value = strtoll(epoch, &end, 10);
    if (*end != '\0' || value < 0) return false;
    // Seconds since 1970 as a FILETIME: 100 ns steps since 1601.
    constexpr unsigned long long kFrom1601 = 11644473600ULL;
    const unsigned long long ticks = (static_cast<unsigned long long>(value) + kFrom1601) * 10000000ULL;
    FILETIME stamp;
    stamp.dwLowDateTime = static_cast<DWORD>(ticks);
    stamp.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    if (FileTimeToSystemTime(&stamp, &utc) == 0) return false;
  } else {
    GetSystemTime(&utc);
  }
  out.year = utc.wYear;
  out.month = static_cast<uint8_t>(utc.wMonth);
  out.day = static_cast<uint8_t>(utc.wDay);
  out.hour = static_cast<uint8_t>(utc.wHour);
  out.minute = static_cast<uint8_t>(utc.wMinute);
  return true;
}

bool os_locale_utf8() {
  // The console shows UTF-8 as characters when its output code page is
  // UTF-8, or when the whole system's ANSI code page is.
  constexpr UINT kUtf8 = 65001;
  return GetConsoleOutputCP() == kUtf8 || GetACP() == kUtf8;
}

OsNode os_node(const char* name) {
  OsNode node;
  WidePath path;
  if (!wide_path(name, path)) return node;
  HANDLE system =
      CreateFileW(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (system == INVALID_HANDLE_VALUE) {
    note_name_failure(GetLastError(), path);
    return node;
  }
  const DWORD type = GetFileType(system);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool got = GetFileInformationByHandle(system, &info) != 0;
  CloseHandle(system);
  if (type == FILE_TYPE_CHAR) {
    node.kind = OsNodeKind::kCharDevice;
    node.mode = 0666;
    return node;
  }
  if (type == FILE_TYPE_PIPE) {
    node.kind = OsNodeKind::kFifo;
    node.mode = 0666;
    return node;
  }
  if (!got) {
    note_last_error();
    return node;
  }
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  node.kind = directory ? OsNodeKind::kDirectory : OsNodeKind::kRegular;
  node.device = info.dwVolumeSerialNumber;
  node.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // The read-only mark as the write bits; owner and group have no number here.
  const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  node.mode = (read_only ? 0444u : 0666u) | (directory ? 0111u : 0u);
  return node;
}

namespace {

// N when the name is one of the names a shell gives the process's own
// descriptors (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N): Windows has
// no such folder, but scripts written for both systems use them.
int descriptor_named(const char* name) {
  if (strcmp(name, "/dev/stdin") == 0) return 0;
  if (strcmp(name, "/dev/stdout") == 0) return 1;
  if (strcmp(name, "/dev/stderr") == 0) return 2;
  constexpr char kFd[] = "/dev/fd/";
  if (strncmp(name, kFd, sizeof kFd - 1) != 0 || name[sizeof kFd - 1] == '\0') return kOsNoDescriptor;
  long number = 0;
  for (const char* at = name + sizeof kFd - 1; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9' || number > INT16_MAX) return kOsNoDescriptor;
    number = number * 10 + (*at - '0');
  }
  return static_cast<int>(number);
}

}  // namespace

namespace {

// Whether the folder holding `path` (a \\?\ form) is there; its reason noted when not.
bool folder_exists(const wchar_t* path) {
  WidePath folder;
  wcscpy(folder, path);
  wchar_t* last = wcsrchr(folder, L'\\');
  if (last == nullptr || last - folder < 7) return true;  // a drive's root: \\?\C:\x
  *last = L'\0';
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    note_reason("Not a directory");
  } else {
    note_name_failure(ERROR_PATH_NOT_FOUND, folder);
  }
  return false;
}

}  // namespace

OsLeadsTo os_leads_to(const char* name, char* dst, uint16_t size) {
  OsLeadsTo result;
  result.descriptor = descriptor_named(name);
  char linked[kPathMax];
  const char* found = name;
  if (result.descriptor == kOsNoDescriptor) {
    WidePath path;
    bool is_link = false;
    if (!wide_path(name, path) || !link_target(path, linked, sizeof linked, is_link)) {
      result.reserved = name_kind(name) == NameKind::kReserved;
      return result;
    }
    if (is_link) found = linked;
    // A name that is not there yet may be new, but its folder must be.
    if (!is_link && attributes_of(path) == INVALID_FILE_ATTRIBUTES && !folder_exists(path)) return result;
  }
  const size_t length = strlen(found);
  if (length >= size) {
    note_reason(kTooLong);
    return result;
  }
  memcpy(dst, found, length + 1);
  result.ok = true;
  return result;
}

int16_t os_open_stream(const char* name) {
  WidePath path;
  if (!wide_path(name, path)) return kOsNoHandle;
  HANDLE system = CreateFileW(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (system == INVALID_HANDLE_VALUE) {
    note_name_failure(GetLastError(), path);
    return kOsNoHandle;
  }
  const DWORD type = GetFileType(system);
  if (type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR) {
    CloseHandle(system);
    note_reason("Is no longer a FIFO or a character device");
    return kOsNoHandle;
  }
  return take_slot(system);
}

int16_t os_dup(int descriptor) {
  if (descriptor == 1) (void)fflush(stdout);
  if (descriptor == 2) (void)fflush(stderr);
  // Only numbers of the table: a larger one would wrap onto another slot.
  HANDLE original = descriptor < 0 || descriptor >= kSlots ? INVALID_HANDLE_VALUE
                                                           : system_handle(static_cast<int16_t>(descriptor));
  if (original == INVALID_HANDLE_VALUE) {
    note_reason(kBadHandle);
    return kOsNoHandle;
  }
  HANDLE copy = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    note_last_error();
    return kOsNoHandle;
  }
  return take_slot(copy);
}

bool os_list_directory(const char* dir, bool (*each)(const char* name, void* arg), void* arg) {
  WidePath path;
  if (!wide_path(dir, path)) return false;
  const size_t length = wcslen(path);
  if (length + 3 >= kWideMax) {
    note_reason(kTooLong);
    return false;
  }
  if (length > 0 && path[length - 1] != L'\\') wcscat(path, L"\\");
  wcscat(path, L"*");
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(path, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // no entries at all
    note_name_failure(code, path);
    return false;
  }
  bool going = true;
  bool ok = true;
  while (going) {
    if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0) {
      char name[MAX_PATH * 3 + 1];
      if (narrow(entry.cFileName, name, sizeof name)) going = each(name, arg);
    }
    if (going && FindNextFileW(search, &entry) == 0) {
      const DWORD code = GetLastError();
      if (code != ERROR_NO_MORE_FILES) {
        note_code(code);
        ok = false;
      }
      going = false;
    }
  }
  FindClose(search);
  return ok;
}

bool os_descriptors_spare(int count) {
  if (slots_free(count)) return true;
  note_reason(kTooMany);
  return false;
}

bool os_pipe(int16_t& read_end, int16_t& write_end) {
  if (!slots_free(2)) {
    note_reason(kTooMany);
    return false;
  }
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  constexpr DWORD kPipeBytes = 65536;  // as a Linux pipe holds
  if (CreatePipe(&reading, &writing, nullptr, kPipeBytes) == 0) {
    note_last_error();
    return false;
  }
  read_end = take_slot(reading);
  write_end = take_slot(writing);
  return true;
}

bool os_named_pipe(int16_t& read_end, int16_t& write_end, char* name, uint16_t size) {
  if (!slots_free(2)) {
    note_reason(kTooMany);
    return false;
  }
  const uint32_t serial = ++g_named_pipes.last;
  const int n = pipe_name(name, size, serial);
  if (n <= 0 || n >= size) {
    note_reason(kTooLong);
    return false;
  }
  constexpr DWORD kPipeBytes = 65536;  // as a Linux pipe holds
  HANDLE server =
      CreateNamedPipeA(name, PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                       kPipeBytes, kPipeBytes, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) {
    note_last_error();
    return false;
  }
  HANDLE stand_in = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // holds the write end's slot
  if (stand_in == nullptr) {
    note_last_error();
    CloseHandle(server);
    return false;
  }
  read_end = take_slot(server);
  write_end = take_slot(stand_in);
  g_named_pipes.waiting[read_end] = true;
  g_named_pipes.serial[write_end] = serial;
  return true;
}

namespace {

DWORD WINAPI thread_main(void* record) {
  const OsThread& thread = *static_cast<OsThread*>(record);
  thread.run(thread.arg);
  return 0;
}

}  // namespace

bool os_thread_start(OsThread& thread, void (*run)(void* arg), void* arg) {
  if (thread.running) return false;
  thread.run = run;
  thread.arg = arg;
  HANDLE started = CreateThread(nullptr, 0, thread_main, &thread, 0, nullptr);
  if (started == nullptr) {
    note_last_error();
    return false;
  }
  thread.id = reinterpret_cast<uintptr_t>(started);
  thread.running = true;
  return true;
}

void os_thread_join(OsThread& thread) {
  if (!thread.running) return;
  HANDLE started = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(thread.id));
  (void)WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
  thread.running = false;
}

// The C runtime's environment, which getenv reads (and which it hands on to
// the system's, for the children a library may start).
int os_env_default(const char* name, const char* value) {
  if (getenv(name) != nullptr) return 0;
  wchar_t wide_name[256];
  WidePath wide_value;
  if (!widen(name, wide_name, 256) || !widen(value, wide_value, kWideMax)) return -1;
  if (_wputenv_s(wide_name, wide_value) == 0 && getenv(name) != nullptr) return 1;
  note_reason(kInvalid);
  return -1;
}

void os_env_clear(const char* name) {
  wchar_t wide_name[256];
  if (widen(name, wide_name, 256)) (void)_wputenv_s(wide_name, L"");  // an empty value takes it away
}
