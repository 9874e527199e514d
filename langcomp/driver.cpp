// The compiler's driver.
//
// How this works: the run goes through its steps in a fixed order, each one
// entered only when the one before succeeded: banner; memory; the language
// name; the system file; source and log; log head; the passes; totals and
// closing. What the run works on is one Run record, local to langcomp_main
// and handed down. A stop before the end prints one message and ends the
// process with status 1 through run_stop; nothing is closed then, but the
// log's pending bytes are written back before the end so the log keeps every
// line shown. The passes only report how they ended; a table file that cannot
// be created is such a stop, made here.
#include "driver.h"

#include <algorithm>
#include <cstring>

#include "file_table.h"
#include "os.h"
#include "pass.h"
#include "pool.h"
#include "source.h"
#include "table_file.h"
#include "text.h"
#include "token.h"
#include "version.h"

namespace {

// Everything the passes work on, set up step by step and held to the end of the run.
struct Run {
  std::array<char, kBaseNameBytes> base_name{};  // e.g. ENGLISH or ../X/ENGLISH
  WorkArea area{};                               // the whole work area, claimed once
  int16_t source_slot = -1;
  uint32_t total_size = 0;      // bytes stored by both passes, terminators included
  uint32_t total_elements = 0;  // string lines taken by both passes
};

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
  if (free_bytes < kMinWorkArea) run_stop(StopChannel::kConsole, "Not enough memory to run!\r\n");
  run.area.base = pool_take(free_bytes);
  run.area.capacity = static_cast<uint16_t>(free_bytes - kOffsetAreaBytes);
}

// Where the base name is cut: at the first '.' of the file-name part, so a
// dot in a directory name ("./english", "langs.v2/english") stays.
size_t base_name_length(const char* name) {
  const char* file_part = split_path(std::span<char>{}, name);
  const char* dot = std::strchr(file_part, '.');
  return dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
}

// Names that do not fit the name fields stop the run before any file is touched.
void take_language_name(Run& run, int argc, const char* const* argv) {
  if (argc < 2) run_stop(StopChannel::kConsole, "You have to specify a language filename\r\n");
  const uint16_t length = copy_token(run.base_name, argv[1]);
  if (length >= kBaseNameBytes)
    run_stop(StopChannel::kConsole, "The language filename is longer than %d characters!\r\n",
             kBaseNameBytes - 1);
  if (base_name_length(run.base_name.data()) > kMaxOutputBaseName)
    run_stop(StopChannel::kConsole,
             "The language name without its extension is longer than %d characters!\r\n", kMaxOutputBaseName);
}

// The system file must exist and carry a version or revision this compiler
// serves. One that cannot be read counts as missing: its bytes are unknown.
void check_system_file() {
  const int16_t slot = file_open("vorn.sys", 0);
  if (slot == kNoSlot) run_stop(StopChannel::kLog, kSystemFileMissing);
  std::array<uint8_t, kSystemFileBytes> bytes{};  // a shorter file reads as zero bytes behind its end
  (void)file_read(slot, bytes.data(), kSystemFileBytes);
  const bool unreadable = file_failed(slot);
  (void)file_close(slot);
  if (unreadable) run_stop(StopChannel::kLog, kSystemFileMissing);
  if (bytes[0] != kAcceptedVersion && bytes[1] != kAcceptedRevision)
    run_stop(StopChannel::kLog, "Wrong Vorn/VornNet version!\r\n");
}

// Every pass reads the source from its start, so one that cannot be moved
// back (a terminal) would leave the second table empty: it is tried once,
// to its end and back, before any file is made.
bool source_rewinds(int16_t slot) {
  (void)file_seek(slot, 0, 2);
  (void)file_seek(slot, 0, 0);
  return !file_failed(slot);
}

// The base name loses its extension and is upper-cased; the source is opened
// and the log created beside it. The source's lock keeps a second compile of
// the same language from emptying the log and tables under the first one; it
// is taken before anything is created, and the kernel drops it with the run.
void open_source_and_log(Run& run, std::span<char> source_name, std::span<char> log_name) {
  run.base_name[base_name_length(run.base_name.data())] = '\0';
  text_upper(run.base_name.data());
  (void)text_copy(source_name, run.base_name.data());
  (void)text_append(source_name, ".LXT");
  run.source_slot = file_open(source_name.data(), 0);
  if (run.source_slot == kNoSlot)
    run_stop(StopChannel::kConsole, "Can't find \"%s\" input file!\r\n", source_name.data());
  if (!file_try_lock(run.source_slot))
    run_stop(StopChannel::kConsole, "Another compile of \"%s\" is running!\r\n", source_name.data());
  if (!source_rewinds(run.source_slot))
    run_stop(StopChannel::kConsole, "Can't rewind \"%s\" input file!\r\n", source_name.data());
  (void)text_copy(log_name, run.base_name.data());
  (void)text_append(log_name, ".LOG");
  log_set_slot(file_create(log_name.data(), 2));  // no log: its lines reach the console only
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
bool run_pass(Run& run, char letter) {
  const PassResult result = compile_table(PassJob{
      .letter = letter,
      .base_name = run.base_name.data(),
      .identity = kIdentity,
      .area = run.area,
      .source_slot = run.source_slot,
  });
  if (result.end == PassEnd::kNotCreated) run_stop(StopChannel::kConsole, "File creation error!\r\n");
  run.total_size += result.size;
  run.total_elements += result.elements;
  return result.end == PassEnd::kSealed;
}

}  // namespace

void run_stop_args(StopChannel channel, const char* format, std::span<const FormatArg> args) {
  if (channel == StopChannel::kLog) {
    log_print_args(format, args);
  } else {
    con_print_args(format, args);
  }
  (void)file_flush(g_log_slot.slot);  // before the log exists this names no file and does nothing
  os_exit(kRunFatal);
}

const char* langcomp_identity() { return kIdentity; }

int langcomp_main(int argc, const char* const* argv) {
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
  bool compiled = run_pass(run, 'S');
  if (compiled) compiled = run_pass(run, 'C');
  print_totals(run);
  (void)file_close(g_log_slot.slot);
  (void)file_close(run.source_slot);  // last: its lock keeps another run off the log until here
  return compiled ? kRunCompiled : kRunGaveUp;
}
