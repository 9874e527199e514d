// The platform layer: the only code that talks to the operating system.
// Everything above it speaks in slot numbers, byte counts and positions.
#pragma once

#include <cstdint>

inline constexpr int16_t kOsNoHandle = -1;
inline constexpr uint16_t kOsPathBytes = 4096;  // the longest path the layer takes, terminator included

// Access modes of os_open (the low byte of a file_open mode).
inline constexpr uint8_t kOsRead = 0;
inline constexpr uint8_t kOsWrite = 1;
inline constexpr uint8_t kOsReadWrite = 2;

// Test seam: tests set these fields to make the platform misbehave on purpose.
// Every build keeps the checks, so the tests exercise the code that ships.
struct OsSeam {
  int32_t write_budget = -1;        // bytes os_write still accepts before writes come up short; -1 is off
  int32_t read_budget = -1;         // bytes os_read still delivers before reads come back empty, as at the
                                    // end of a file; -1 is off
  int32_t read_error_at = -1;       // bytes os_read still delivers before a read fails, as at a bad
                                    // spot (a file that ends sooner is read whole); -1 is off
  int16_t failing_handle = -1;      // set by os_read: the handle that met the point; its reads fail
                                    // from then on, other handles read as usual, until it is closed
  bool refuse_seek = false;         // os_seek fails as on a terminal, without moving
  bool refuse_close = false;        // os_close closes the file but answers -1
  int32_t renames_left = -1;        // renames os_rename still makes before it fails (EIO); -1 is off
  int32_t syncs_left = -1;          // os_sync and os_sync_directory calls that still succeed before they fail
                                    // (EIO, as a disk that lost the data); -1 is off
  uint8_t switch_char = 0;          // the option switch character; this platform keeps none
  void (*lock_opened)() = nullptr;  // called by os_lock_name between its open and its lock, as
                                    // another run would step in there
  void (*temp_made)() = nullptr;    // called by os_temp_open once its file exists, as a signal could
                                    // come there
};
extern OsSeam g_os_seam;
void os_seam_reset();

// Called first in every program: descriptors 0, 1 and 2 that are closed are
// opened on /dev/null, so that no file opened later takes their place and
// receives the console. Ends the process with status 1 when that is impossible.
void os_start();
// The program's arguments in UTF-8, as every name inside the tools is: argv
// as it stands where the system hands them over so (Linux); on Windows the
// wide command line converted, as the C runtime's argv is in the ANSI code
// page, which loses a name outside it. The text goes to a fixed table, so
// this takes no memory; argv is kept when the table cannot hold them.
char** os_arguments(int argc, char** argv);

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

// Packed DOS time (h*2048 + m*32 + s/2) and date ((y-1980)*512 + mon*32 + day)
// of the file's modification time, in local time.
bool os_get_stamp(int16_t handle, uint16_t& time, uint16_t& date);  // false on failure
bool os_set_stamp(int16_t handle, uint16_t time, uint16_t date);    // false on failure

// One character to standard output, through the C runtime's buffer.
void os_putc(uint8_t c);
// Bytes to standard output through the same buffer, in one call.
void os_put(const void* bytes, uint16_t count);
// Bytes to standard error, unbuffered: a diagnostic line reaches it whole, at once.
void os_put_err(const char* text, uint16_t count);
// True when standard output is a terminal (colours are then worth sending).
bool os_stdout_is_terminal();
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
// True when the name, found as os_open finds it, leads to a regular file.
bool os_is_file(const char* name);
bool os_remove(const char* name);  // false on failure
// Makes a new, empty file to write a result in before it replaces another:
// PREFIX.XXXXXX, six random characters behind the prefix's path (found as
// os_create finds it), created exclusively, so never through a link or over
// a file someone else placed under a name guessed in advance. A null prefix
// makes a private scratch file in $TMPDIR (/tmp without it), readable by its
// owner alone; beside a prefix the file gets the mode a created file gets.
// Its path goes to dst; false when it does not fit size bytes or cannot be
// made.
bool os_temp_create(char* dst, uint16_t size, const char* prefix);

// Scratch files a signal must not leave behind. A path listed here is
// removed when SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGXFSZ ends the process
// (the handler then ends it with that signal's usual status, by the default
// action raised again) and when os_exit ends it; a signal the process was
// started with ignored stays ignored. The table is fixed and the handler
// only unlinks, so listing takes no memory and the clean-up is safe inside a
// signal handler. Relative paths are taken against the working directory at
// the time of the signal, so list absolute ones if it may change.
inline constexpr int kOsScratchSlots = 8;
inline constexpr int kOsNoScratch = -1;
// Lists `path` (copied); its slot, or kOsNoScratch when the table is full or
// the path does not fit. The first call installs the handlers.
[[nodiscard]] int os_scratch_add(const char* path);
// Takes the path out of the table (after it was renamed into place or
// removed); kOsNoScratch and a free slot are ignored.
void os_scratch_drop(int slot);
// Holds off the clean-up's signals until the matching release (calls nest),
// so that a signal cannot fall between steps that belong together, such as
// the renames of a pair of files; one that comes meanwhile acts at the
// release.
void os_signals_hold();
void os_signals_release();
// Renames the listed file to `to` (found as os_create finds names) and
// takes it out of the table, with the signals held off meanwhile; false
// when the rename fails (the file stays listed).
[[nodiscard]] bool os_scratch_rename(int slot, const char* to);
// Removes the listed file and takes it out of the table.
void os_scratch_remove(int slot);
// Removes every path still listed and empties the table.
void os_scratch_remove_all();

// The reason the last failing os_ call gave, in the system's words ("No
// space left on device", "Is a directory"); "" before any failed. A short
// write or an empty read is not a failure here; os_write notes the reason of
// the write that came up short.
const char* os_error_text();
// Whether that reason was that the process or the system had no descriptor
// left (too many open files): not the file's fault, and worth saying so.
bool os_out_of_descriptors();

// Writes what the file holds to the disk; false when the system reports that
// it could not (a device or a file system without it answers true).
[[nodiscard]] bool os_sync(int16_t handle);
// Writes the directory holding `name` to the disk, so that a rename or a
// removal in it survives a power cut; false when that fails.
[[nodiscard]] bool os_sync_directory(const char* name);

// Opens the way to replace `name` whole. The name is looked up as os_create
// looks it up and followed through symbolic links, so that a link stays a link
// and what it leads to is replaced, in its own directory.
// - A regular file or a new name: a scratch file is made beside the final
//   name as os_temp_create makes one, with the mode (and where the user may
//   set them, the owner and group) of the file it is to replace. Its path
//   goes to `scratch`; the caller writes it and renames it over `target`.
// - A character or block device (/dev/null): written straight through, as
//   nothing can be put in its place; `direct` is set and `scratch` is empty.
// - A directory, a FIFO or a socket, or a file the user may not write, is
//   refused as os_create refuses it; so is a path that does not fit.
// The scratch file is listed for the clean-up (os_scratch_add) before any
// signal can end the process between its making and its listing.
struct OsReplacement {
  int16_t handle = kOsNoHandle;  // open for reading and writing; kOsNoHandle when refused
  bool direct = false;
  int scratch_slot = kOsNoScratch;  // the scratch file's entry; put in place with os_scratch_rename
};
OsReplacement os_replace_open(const char* name, char* target, uint16_t target_size, char* scratch,
                              uint16_t scratch_size);

// A lock that says "these outputs are being written", held on the file
// `name` (created when missing, never emptied) for as long as the handle
// stays open; the kernel drops it when the process ends, however it ends.
// The holder removes the file before it lets go (os_unlock; a signal or
// os_exit does the same, as the file is listed as a scratch file once held):
// a run that finds the name taken over by a new file after it got its lock
// tries again on the new one, so two runs never hold locks on two files of
// one name, and a file a killed run left behind is simply locked again.
struct OsLock {
  int16_t handle = kOsNoHandle;  // the lock is held while this is open
  bool busy = false;             // another open of the file holds it
  int scratch_slot = kOsNoScratch;
};
OsLock os_lock_name(const char* name);
void os_unlock(OsLock& lock);  // removes the file and lets go; nothing when not held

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
  bool reserved = false;             // not ok because the name is a device name Windows reserves (AUX, COM1)
};
// The path a name finally leads to: its case-insensitive match (a last
// component may be new), then the target of each symbolic link in turn, a
// relative target taken from the link's own directory. The path, which may
// not exist yet, goes to dst.
OsLeadsTo os_leads_to(const char* name, char* dst, uint16_t size);

// As os_temp_create, but the new file stays open for reading and writing:
// its handle, or -1.
int16_t os_temp_open(char* dst, uint16_t size, const char* prefix);
// Opens a FIFO or a character device to write to it straight through, as it
// stands (no file is made or emptied); -1 when it cannot be opened or has
// become something else in the meantime.
int16_t os_open_stream(const char* name);
// A handle of its own on one of the process's descriptors (standard output
// is flushed first, so what it held comes before what the handle writes); -1
// when the descriptor is not open.
int16_t os_dup(int descriptor);

// Whether `count` more descriptors can be opened now (each is tried and
// closed again), for a library that would not survive running out of them;
// false (the reason noted) when not.
bool os_descriptors_spare(int count);

// Calls `each` with the name of every entry of the directory (not "." and
// ".."), in the order the file system keeps them, until it answers false.
// False when the directory cannot be read.
bool os_list_directory(const char* dir, bool (*each)(const char* name, void* arg), void* arg);

// A pipe: bytes written to write_end come out of read_end. False when the
// process has no descriptors left.
bool os_pipe(int16_t& read_end, int16_t& write_end);

// A pipe for a library that opens its output only by name: what it writes
// to `name` comes out of read_end, and write_end is ours to close once the
// library is done, after which the reader sees the end (even when the
// library never opened the name). On Linux os_pipe's ends, and `name` is
// /dev/fd/N of write_end; on Windows a named pipe. False when no pipe can be
// made or its name does not fit `size`.
bool os_named_pipe(int16_t& read_end, int16_t& write_end, char* name, uint16_t size);

// A second thread of control, for a reader that must run beside a call that
// writes (a pipe holds only so much before its writer waits).
struct OsThread {
  uint64_t id = 0;
  void (*run)(void* arg) = nullptr;
  void* arg = nullptr;
  bool running = false;
};
bool os_thread_start(OsThread& thread, void (*run)(void* arg), void* arg);  // false: not started
void os_thread_join(OsThread& thread);  // waits for its end; nothing when it is not running

// Sets an environment variable for this process unless it is set already
// (a value the user chose stays): 1 set here, 0 already set, -1 when it
// cannot be set. os_env_clear takes one away again.
int os_env_default(const char* name, const char* value);
void os_env_clear(const char* name);
