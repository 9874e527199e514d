// The compiler's driver.
//
// How this works: the run goes through its steps in a fixed order, each one
// entered only when the one before succeeded: banner; memory; the language
// name; the system file; source and log; log head; the passes; totals and
// closing. What the run works on is one Run record, local to langcomp_main
// and handed down. A stop before the end prints one message and ends the
// process with status 1 through run_stop; the log's pending bytes are
// written back first so the log keeps every line shown, and the exit removes
// the scratch tables and the lock. The passes only report how they ended; a
// table file that cannot be created is such a stop, made here. The tables are
// written under scratch names and put in place only when both are sealed
// (keep_tables). Each stop and give-up also names its cause on standard
// error (explain), which the console and the log never show.
#include "driver.h"

#include <algorithm>
#include <cstring>

#include "explain.h"
#include "file_table.h"
#include "os.h"
#include "pass.h"
#include "pool.h"
#include "source.h"
#include "table_file.h"
#include "table_format.h"
#include "text.h"
#include "token.h"
#include "version.h"

namespace {

// Everything the passes work on, set up step by step and held to the end of the run.
struct Run {
  std::array<char, kBaseNameBytes> base_name{};  // e.g. ENGLISH or ../X/ENGLISH
  WorkArea area{};                               // the whole work area, claimed once
  int16_t source_slot = -1;
  uint32_t total_size = 0;            // bytes stored by both passes, terminators included
  uint32_t total_elements = 0;        // string lines taken by both passes
  std::array<TableFile, 2> tables{};  // S, then C; written under scratch names until both are sealed
  OsLock lock{};                      // on BASE.LCK, from the source's opening to the end
};

// What a stop says on standard error besides its console line, set as the
// run gets that far: the log's name once it is created, the base name once a
// pass has begun (the tables were then kept).
struct StopNotes {
  const char* log_name = nullptr;
  const char* tables_base = nullptr;
};
StopNotes g_stop_notes;

constexpr char kIdentity[] = LANGCOMP_IDENTITY;
static_assert(sizeof(kIdentity) <= kBaseNameBytes, "the identity holds at most 79 characters");

constexpr uint16_t kServedVersion = 12;
constexpr char kServedRevisionLetter = 'u';
constexpr uint8_t kAcceptedVersion = 12;   // byte 0 of vorn.sys
constexpr uint8_t kAcceptedRevision = 21;  // byte 1 of vorn.sys; either one suffices
constexpr uint16_t kSystemFileBytes = 3708;
constexpr uint16_t kFileNameBytes = 256;
constexpr const char* kSystemFileMissing = "The Vorn system file \"VORN.SYS\" is missing!\r\n";

void print_banner() {
  con_print("Language Compiler (11 Jun 90) for ");
  con_print("Vorn/VornNet %d%c\r\n", kServedVersion, kServedRevisionLetter);
  con_print("Turns a language source into the string tables of the Vorn system.\r\n");
  con_print("Written for the Vorn bulletin-board and mail system.\r\n");
  con_print("Free to use, copy and change; it comes with no warranty.\r\n");
  con_print("Report faults to the keepers of the Vorn tools.\r\n");
  con_print("\r\n");
  con_print("\r\nCompiled by: \"%s\"\r\n", kIdentity);
}

// The file slots first, then all the memory that is left as the work area.
void claim_work_area(Run& run) {
  (void)file_table_init(2);  // when memory is that short, the size test below stops the run
  const auto free_bytes = static_cast<uint16_t>(std::min<uint32_t>(pool_free(), kMaxWorkArea));
  if (free_bytes < kMinWorkArea) {
    explain("the work area is %,lu bytes; a run needs at least %,lu", uint32_t{free_bytes},
            uint32_t{kMinWorkArea});
    run_stop(StopChannel::kConsole, "Not enough memory to run!\r\n");
  }
  run.area.base = pool_take(free_bytes);
  run.area.capacity = static_cast<uint16_t>(free_bytes - kOffsetAreaBytes);
}

// Names that do not fit the name fields stop the run before any file is touched.
void take_language_name(Run& run, int argc, const char* const* argv) {
  if (argc < 2) {
    explain("no language name given (usage: langcomp NAME; langcomp --help tells more)");
    run_stop(StopChannel::kConsole, "You have to specify a language filename\r\n");
  }
  const uint16_t length = copy_token(run.base_name, argv[1]);
  if (length >= kBaseNameBytes) {
    explain("the language name holds more than %d characters, its directory included", kBaseNameBytes - 1);
    run_stop(StopChannel::kConsole, "The language filename is longer than %d characters!\r\n",
             kBaseNameBytes - 1);
  }
  if (language_base_length(run.base_name.data()) > kMaxOutputBaseName) {
    explain("the language name without its extension holds more than %d characters, its directory included",
            kMaxOutputBaseName);
    run_stop(StopChannel::kConsole,
             "The language name without its extension is longer than %d characters!\r\n", kMaxOutputBaseName);
  }
}

// The system file must exist and carry a version or revision this compiler
// serves. One that cannot be read counts as missing: its bytes are unknown.
void check_system_file() {
  const int16_t slot = file_open("vorn.sys", 0);
  if (slot == kNoSlot) {
    explain("cannot open \"vorn.sys\": %s", os_error_text());
    run_stop(StopChannel::kLog, kSystemFileMissing);
  }
  std::array<uint8_t, kSystemFileBytes> bytes{};  // a shorter file reads as zero bytes behind its end
  const uint16_t got = file_read(slot, bytes.data(), kSystemFileBytes);
  const bool unreadable = file_failed(slot);
  (void)file_close(slot);
  if (unreadable) {
    explain("cannot read \"vorn.sys\": %s", os_error_text());
    run_stop(StopChannel::kLog, kSystemFileMissing);
  }
  if (bytes[0] != kAcceptedVersion && bytes[1] != kAcceptedRevision) {
    constexpr const char* kAccepted = "accepted: byte 0 is %d or byte 1 is %d";
    std::array<char, 64> accepted{};
    (void)buf_print(accepted, kAccepted, kAcceptedVersion, kAcceptedRevision);
    if (got == 0) explain("vorn.sys is empty; %s", accepted.data());
    if (got == 1) explain("vorn.sys holds one byte, %02d; %s", bytes[0], accepted.data());
    if (got >= 2) explain("vorn.sys starts %02d %02d; %s", bytes[0], bytes[1], accepted.data());
    run_stop(StopChannel::kLog, "Wrong Vorn/VornNet version!\r\n");
  }
}

// Every pass reads the source from its start, so one that cannot be moved
// back (a terminal) would leave the second table empty: it is tried once,
// to its end and back, before any file is made.
bool source_rewinds(int16_t slot) {
  (void)file_seek(slot, 0, 2);
  (void)file_seek(slot, 0, 0);
  return !file_failed(slot);
}

// One compile of a set of outputs at a time: the lock is held on BASE.LCK,
// beside the outputs, so it follows what the run writes (directory and base
// name, through any spelling of the path), not the source, which editors
// replace by rename and which links may share with other languages. The
// file is created for the run and removed at its end; the kernel drops the
// lock when the process ends however it ends, and a file a killed run left
// behind is simply locked again. When it cannot be made at all, the run goes
// on without it, as today: in a directory where it cannot be made, neither
// can the tables.
void lock_outputs(Run& run, const char* source_name) {
  std::array<char, kFileNameBytes> name{};
  (void)text_copy(name, run.base_name.data());
  (void)text_append(name, ".LCK");
  const OsLock lock = os_lock_name(name.data());
  if (lock.busy) {
    explain("\"%s\" is locked: another run is writing these tables and their log", name.data());
    run_stop(StopChannel::kConsole, "Another compile of \"%s\" is running!\r\n", source_name);
  }
  if (lock.handle == kOsNoHandle) {
    explain("cannot create the lock \"%s\": %s; going on without it", name.data(), os_error_text());
    return;
  }
  run.lock = lock;  // a stop or a signal removes the file too, as os_unlock does
}

// The base name loses its extension and is upper-cased; the source is opened,
// the outputs are locked and the log created beside it. The lock is taken
// before anything is created, so a second compile of the same outputs never
// empties the log under the first one.
void open_source_and_log(Run& run, std::span<char> source_name, std::span<char> log_name) {
  run.base_name[language_base_length(run.base_name.data())] = '\0';
  text_upper(run.base_name.data());
  (void)text_copy(source_name, run.base_name.data());
  (void)text_append(source_name, kSourceExtension);
  run.source_slot = file_open(source_name.data(), 0);
  if (run.source_slot == kNoSlot) {
    explain("cannot open \"%s\": %s", source_name.data(), os_error_text());
    run_stop(StopChannel::kConsole, "Can't find \"%s\" input file!\r\n", source_name.data());
  }
  lock_outputs(run, source_name.data());
  if (!source_rewinds(run.source_slot)) {
    explain("\"%s\" cannot be read twice from its start: %s", source_name.data(), os_error_text());
    run_stop(StopChannel::kConsole, "Can't rewind \"%s\" input file!\r\n", source_name.data());
  }
  (void)text_copy(log_name, run.base_name.data());
  (void)text_append(log_name, kLogExtension);
  log_set_slot(file_create(log_name.data(), 2));  // no log: its lines reach the console only
  g_stop_notes.log_name = log_name.data();
  if (g_log_slot.slot == kNoSlot)
    explain("cannot create \"%s\": %s; the report went to the console only", log_name.data(),
            os_error_text());
}

void print_log_head(const Run& run, const char* source_name, const char* log_name) {
  log_print("Log File:               %s\r\n", log_name);
  log_print("Input File:             %s\r\n", source_name);
  log_print("Maximum String Size:    %8,lu\r\n", static_cast<uint32_t>(run.area.capacity));
  log_print("Maximum Table Elements: %8,d\r\n", kMaxStringIds);
}

void print_totals(const Run& run) {
  log_print("\r\n");
  log_print("Total String Size:      %8,lu\r\n", run.total_size);
  log_print("Total String Elements:  %8,lu\r\n", run.total_elements);
}

// One pass; its totals count whether it sealed its table or gave up. A table
// file that cannot be created stops the run.
bool run_pass(Run& run, char letter, const char* source_name) {
  TableFile& file = run.tables[letter == 'S' ? 0 : 1];
  g_stop_notes.tables_base = run.base_name.data();
  const PassResult result = compile_table(PassJob{
      .letter = letter,
      .base_name = run.base_name.data(),
      .identity = kIdentity,
      .area = run.area,
      .source_slot = run.source_slot,
      .source_name = source_name,
      .file = &file,
  });
  if (result.end == PassEnd::kNotCreated) {
    explain("cannot create \"%s\" (nor a file beside it to write it in): %s", file.name.data(),
            os_error_text());
    run_stop(StopChannel::kConsole, "File creation error!\r\n");
  }
  run.total_size += result.size;
  run.total_elements += result.elements;
  return result.end == PassEnd::kSealed;
}

// What a failed run says last: the tables a board loads were not touched.
void say_tables_kept(const char* base) {
  std::array<std::array<char, kOutputNameBytes>, kTables> names{};
  std::array<bool, kTables> present{};
  for (size_t i = 0; i < kTables; ++i) {
    (void)text_copy(names[i], base);
    (void)text_append(names[i], kTableKinds[i].extension);
    present[i] = os_is_file(names[i].data());  // a device was written in place: nothing to keep there
  }
  if (present[0] && present[1]) {
    explain("the previous %s and %s were kept", names[0].data(), names[1].data());
  } else if (present[0] || present[1]) {
    explain("the previous %s was kept; no %s was written", names[present[0] ? 0 : 1].data(),
            names[present[0] ? 1 : 0].data());
  } else {
    explain("no %s or %s was written", names[0].data(), names[1].data());
  }
}

// Both tables are sealed and on disk under their scratch names: they are
// renamed into place, the S table first, then the C table, and the directory
// is written to the disk. No call replaces two names at once, so a kill
// between the two renames leaves a whole new S table beside the whole old C
// table; everywhere else a run leaves the old pair or the new one. The
// tables are in place only with kBoth; the cause is said otherwise.
enum class Kept { kBoth, kNone, kMixed };
Kept keep_tables(Run& run) {
  for (TableFile& file : run.tables) {
    if (file.on_disk) continue;
    explain("cannot write \"%s\" to the disk: %s", file.name.data(), file.not_on_disk);
    return Kept::kNone;
  }
  // A signal that comes meanwhile ends the run behind both renames: only a
  // kill that cannot be caught, or a power cut, falls between them.
  os_signals_hold();
  for (TableFile& file : run.tables) {
    if (table_file_keep(file)) continue;
    os_signals_release();
    explain("cannot put \"%s\" in place: %s", file.name.data(), os_error_text());
    if (&file == &run.tables[1]) {  // the S table is in place already: the pair is mixed
      explain("%s is new but %s is the previous one; the two disagree until a compile succeeds",
              run.tables[0].name.data(), file.name.data());
      return Kept::kMixed;
    }
    return Kept::kNone;
  }
  os_signals_release();
  // Both names lie in one directory unless a link leads elsewhere: each
  // directory is written to the disk once.
  const char* s_target = run.tables[0].target.data();
  const char* c_target = run.tables[1].target.data();
  const char* s_slash = std::strrchr(s_target, '/');
  const char* c_slash = std::strrchr(c_target, '/');
  const auto s_dir = s_slash == nullptr ? 0 : static_cast<size_t>(s_slash - s_target);
  const auto c_dir = c_slash == nullptr ? 0 : static_cast<size_t>(c_slash - c_target);
  const bool one_directory = s_dir == c_dir && std::strncmp(s_target, c_target, s_dir) == 0;
  for (const TableFile& file : run.tables) {
    if (&file == &run.tables[1] && one_directory) break;
    if (file.target[0] != '\0' && !os_sync_directory(file.target.data()))
      explain("the directory of \"%s\" could not be written to the disk: %s", file.name.data(),
              os_error_text());
  }
  return Kept::kBoth;
}

// The log is the record of the run: when a line of it was lost, the console
// holds the whole report, and standard error says so.
void close_log() {
  if (g_stop_notes.log_name == nullptr || g_log_slot.slot == kNoSlot) return;
  const bool written_back = file_close(g_log_slot.slot) == 1;
  if (written_back && !g_log_slot.cut) return;
  const char* reason = g_log_slot.cut ? g_log_slot.cut_reason : os_error_text();
  explain("cannot write \"%s\": %s; the log is cut short, the report is whole on the console only",
          g_stop_notes.log_name, reason);
}

}  // namespace

void run_stop_args(StopChannel channel, const char* format, std::span<const FormatArg> args) {
  if (channel == StopChannel::kLog) {
    log_print_args(format, args);
  } else {
    con_print_args(format, args);
  }
  close_log();  // writes back what it holds, so the log keeps every line shown
  if (g_stop_notes.tables_base != nullptr) say_tables_kept(g_stop_notes.tables_base);
  os_exit(kRunFatal);  // which removes the scratch tables and the lock
}

const char* langcomp_identity() { return kIdentity; }

int langcomp_main(int argc, const char* const* argv) {
  g_stop_notes = StopNotes{};
  Run run;
  print_banner();
  claim_work_area(run);
  take_language_name(run, argc, argv);
  check_system_file();
  std::array<char, kFileNameBytes> source_name{};
  std::array<char, kFileNameBytes> log_name{};
  open_source_and_log(run, source_name, log_name);
  print_log_head(run, source_name.data(), log_name.data());
  set_delimiters(kSourceDelimiters);  // from here on the source's own set
  bool compiled = run_pass(run, 'S', source_name.data());
  if (compiled) compiled = run_pass(run, 'C', source_name.data());
  print_totals(run);
  close_log();
  (void)file_close(run.source_slot);
  const Kept kept = compiled ? keep_tables(run) : Kept::kNone;
  if (kept != Kept::kBoth) {
    for (TableFile& file : run.tables) table_file_discard(file);
    if (kept == Kept::kNone) say_tables_kept(run.base_name.data());
  }
  const int status = !compiled ? kRunGaveUp : kept == Kept::kBoth ? kRunCompiled : kRunFatal;
  os_unlock(run.lock);  // last: the lock keeps another run off the log and tables until here
  return status;
}
