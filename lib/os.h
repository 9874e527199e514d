// The platform layer: the only code that talks to the operating system.
// Everything above it speaks in slot numbers, byte counts and positions.
#pragma once

#include <cstdint>

inline constexpr int16_t kOsNoHandle = -1;

// Access modes of os_open (the low byte of a file_open mode).
inline constexpr uint8_t kOsRead = 0;
inline constexpr uint8_t kOsWrite = 1;
inline constexpr uint8_t kOsReadWrite = 2;

// Test seam: tests set these fields to make the platform misbehave on purpose.
// Every build keeps the checks, so the tests exercise the code that ships.
struct OsSeam {
  int32_t write_budget = -1;    // bytes os_write still accepts before writes come up short; -1 is off
  int32_t read_budget = -1;     // bytes os_read still delivers before reads come back empty, as at the
                                // end of a file; -1 is off
  int32_t read_error_at = -1;   // bytes os_read still delivers before a read fails, as at a bad
                                // spot (a file that ends sooner is read whole); -1 is off
  int16_t failing_handle = -1;  // set by os_read: the handle that met the point; its reads fail
                                // from then on, other handles read as usual, until it is closed
  bool refuse_seek = false;     // os_seek fails as on a terminal, without moving
  bool refuse_close = false;    // os_close closes the file but answers -1
  uint8_t switch_char = 0;      // the option switch character; this platform keeps none
};
extern OsSeam g_os_seam;
void os_seam_reset();

// Called first in every program: descriptors 0, 1 and 2 that are closed are
// opened on /dev/null, so that no file opened later takes their place and
// receives the console. Ends the process with status 1 when that is impossible.
void os_start();

// Names that do not exist as spelled are matched component by component
// without regard to ASCII case. A directory, a FIFO or a socket is never
// opened as a file (so an open never waits for a writer); character devices
// such as /dev/null are.
int16_t os_open(const char* name, uint8_t access);  // handle, or -1
// Creates the file or empties an existing one (keeping the spelling of a
// case-insensitive match), opened for reading and writing.
int16_t os_create(const char* name);  // handle, or -1

// What a read moved, and whether it stopped on a failure rather than at the
// end of the file (the bytes before a failure are delivered all the same).
struct OsRead {
  uint16_t count = 0;
  bool failed = false;
};
OsRead os_read_checked(int16_t handle, void* dst, uint16_t count);

// Counts transferred; a failure hands back what was moved before it (0 if none).
uint16_t os_read(int16_t handle, void* dst, uint16_t count);  // os_read_checked's count
uint16_t os_write(int16_t handle, const void* src, uint16_t count);
// origin 0 start, 1 current position, 2 end; the new position, or -1.
int32_t os_seek(int16_t handle, int32_t offset, uint16_t origin);
int16_t os_close(int16_t handle);  // 0, or -1 when refused

// Takes the advisory lock of a regular file for as long as the handle stays
// open (the kernel drops it when the process ends, however it ends). False
// only when another open of the file holds it; a device or a file system
// without locks answers true, as there is nothing to share there.
[[nodiscard]] bool os_try_lock(int16_t handle);

// Packed DOS time (h*2048 + m*32 + s/2) and date ((y-1980)*512 + mon*32 + day)
// of the file's modification time, in local time.
bool os_get_stamp(int16_t handle, uint16_t& time, uint16_t& date);  // false on failure
bool os_set_stamp(int16_t handle, uint16_t time, uint16_t date);    // false on failure

// One character to standard output, through the C runtime's buffer.
void os_putc(uint8_t c);
// Bytes to standard error, unbuffered: a diagnostic line reaches it whole, at once.
void os_put_err(const char* text, uint16_t count);
// Flushes standard output; false when any of what was written to it was lost.
[[nodiscard]] bool os_output_ok();
// Ends the process. Standard output is flushed first; when any of it was
// lost, one line saying so goes to standard error and a status of 0 becomes
// 1 (a failure status is kept), so a caller never takes a cut output for a
// whole one.
[[noreturn]] void os_exit(int status);

uint8_t os_switch_char();  // the option switch character (0: none)

// Replacing a file in one step: the new version is written beside it and
// moved over it, so that a failed run leaves the old file as it was. Names
// are matched as os_create matches them; `to` may be a new file.
bool os_rename(const char* from, const char* to);  // false on failure; nothing moved
bool os_remove(const char* name);                  // false on failure
// Makes a new, empty file to write a result in before it replaces another:
// PREFIX.XXXXXX, six random characters behind the prefix's path (found as
// os_create finds it), created exclusively, so never through a link or over
// a file someone else placed under a name guessed in advance. A null prefix
// makes a private scratch file in $TMPDIR (/tmp without it), readable by its
// owner alone; beside a prefix the file gets the mode a created file gets.
// Its path goes to dst; false when it does not fit size bytes or cannot be
// made.
bool os_temp_create(char* dst, uint16_t size, const char* prefix);

// The time now in UTC, or the time SOURCE_DATE_EPOCH (seconds since 1970)
// names when it is set, so that an output carrying a date can be made again
// byte for byte.
struct OsUtcTime {
  int32_t year = 1970;
  uint8_t month = 1;  // 1..12
  uint8_t day = 1;    // 1..31
  uint8_t hour = 0;
  uint8_t minute = 0;
};
bool os_utc_time(OsUtcTime& out);  // false when the clock cannot be read

// True when the user's locale (LC_ALL, LC_CTYPE, LANG) writes text in UTF-8,
// so that a terminal shows UTF-8 as characters. The process itself stays in
// the "C" locale.
bool os_locale_utf8();

// --- Outputs a user names -------------------------------------------------------

// What a name leads to (links followed, as stat follows them).
enum class OsNodeKind : uint8_t { kMissing, kRegular, kDirectory, kFifo, kCharDevice, kOther };
struct OsNode {
  OsNodeKind kind = OsNodeKind::kMissing;  // also when it cannot be looked at
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;  // the permission bits (07777)
  uint32_t owner = 0;
  uint32_t group = 0;
};
// The node of a name, matched as os_open matches it.
OsNode os_node(const char* name);

inline constexpr int kOsNoDescriptor = -1;
struct OsLeadsTo {
  bool ok = false;                   // false: a loop of links, or a path longer than size
  int descriptor = kOsNoDescriptor;  // N when the name is one of the process's own open descriptors
                                     // (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
};
// The path a name finally leads to: its case-insensitive match (a last
// component may be new), then the target of each symbolic link in turn, a
// relative target taken from the link's own directory. The path, which may
// not exist yet, goes to dst.
OsLeadsTo os_leads_to(const char* name, char* dst, uint16_t size);

// As os_temp_create, but the new file stays open: its handle, or -1.
int16_t os_temp_open(char* dst, uint16_t size, const char* prefix);
// Opens a FIFO or a character device to write to it straight through, as it
// stands (no file is made or emptied); -1 when it cannot be opened or has
// become something else in the meantime.
int16_t os_open_stream(const char* name);
// A handle of its own on one of the process's descriptors (standard output
// is flushed first, so what it held comes before what the handle writes); -1
// when the descriptor is not open.
int16_t os_dup(int descriptor);
// Gives the file of the handle the permission bits of `like`, and its owner
// and group where this user may set them (a group the user belongs to; any
// owner for root). False when the bits cannot be set.
bool os_take_owner_mode(int16_t handle, const OsNode& like);
// Writes the file's data to the disk; true for what has no disk (a FIFO, a device).
bool os_sync(int16_t handle);
// Writes to the disk the directory entry of the file named (its directory);
// true where directories cannot be synced.
bool os_sync_directory(const char* name);
// The cause of the last call that failed, as the system words it
// ("No space left on device"), or the same for a cause kept before.
int os_error();
const char* os_error_text(int error);
