// siglist's command line. The default mode keeps its one-file form and its
// standard output exactly; a cause it cannot show there (no name, a missing
// file, a directory) goes to standard error. The lexing modes are ours:
// options first, then the files, each listed in turn with its warnings on
// standard error, and the status is the worst of the files'.
#include "command.h"

#include <array>
#include <string_view>

#include "file_table.h"
#include "format.h"
#include "lex.h"
#include "lister.h"
#include "listing.h"
#include "os.h"
#include "proto.h"
#include "version.h"

namespace {

constexpr const char* kListerVersion = "siglist (" VORN_PACKAGE ") " VORN_VERSION "\r\n";

// One line on standard error: the text, a file name shown safely, the rest.
void say(const char* text, const char* name = nullptr, const char* rest = "", const char* more = "",
         const char* last = "") {
  err_text("siglist: ");
  err_text(text);
  if (name != nullptr) lex_name(name, true);
  for (const char* part : {rest, more, last}) err_text(part);
  err_text("\n");
}

// "cannot open": the file and the system's reason, on standard error; the
// default mode's first word, when it looked like an option, is said to be none.
void say_not_opened(const char* name, bool first_word) {
  const std::string_view why = os_error_text();
  const bool absent = why.find("No such file") != std::string_view::npos;
  const bool option_like = first_word && absent && std::string_view(name).starts_with("--");
  const char* more = option_like ? "; nor is it an option (see siglist --help)" : "";
  say("cannot open \"", name, "\": ", why.empty() ? "no file slot is free" : os_error_text(), more);
}

struct Options {
  bool proto = false;
  bool extern_only = false;
  bool with_line = false;
  int first_file = 0;
};

// A listing in the default mode; its first word is known to be no option.
int list_default(int argc, char** argv) {
  const int16_t slot = argc < 2 ? kNoSlot : file_open(argv[1], kOsRead);
  if (slot == kNoSlot) {
    con_print(kListerUsage);
    if (argc < 2) {
      say("no file name given");
    } else {
      say_not_opened(argv[1], true);
    }
    return kListerBadUsage;
  }
  ListerState state{.slot = slot};
  lister_scan(state);
  const bool failed = file_failed(state.slot);  // the scan stopped at a failure, not at the end
  (void)file_close(state.slot);                 // read only: nothing to write back
  if (failed) {
    // What was listed before a failed read stands; the balance of a file
    // read in part would mislead, so the message takes the warnings' place.
    con_print(kListerBreak);
    con_print(kListerReadError);
    say("a read of \"", argv[1], "\" failed");
    return kListerReadFailed;
  }
  lister_finish(state);
  return kListerDone;
}

// Options behind --lex or --proto, up to the first file name; false after a
// usage message.
bool read_options(int argc, char** argv, Options& o) {
  o.proto = std::string_view(argv[1]) == "--proto";
  int i = 2;
  for (; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (!word.starts_with("--")) break;
    if (o.proto && word == "--extern") {
      o.extern_only = true;
    } else if (o.proto && word == "--line") {
      o.with_line = true;
    } else {
      say("unknown option ", argv[i], " (a file of that name follows --)");
      err_text(kListerModesUsage);
      return false;
    }
  }
  if (i == argc) {
    say("no file name given");
    err_text(kListerModesUsage);
    return false;
  }
  o.first_file = i;
  return true;
}

// One file in a lexing mode; its status.
int list_lexing(const Options& o, const char* name, bool many) {
  const int16_t slot = file_open(name, kOsRead);
  if (slot == kNoSlot) {
    say_not_opened(name, false);
    return kListerBadUsage;
  }
  if (many) {  // a C comment, so that a run of prototypes still compiles
    con_print("/* ");
    lex_name(name, false);
    con_print(o.proto ? " */\n" : " */\r\n");
  }
  LexState state;
  state.slot = slot;
  state.name = name;
  state.sink = o.proto ? &kProtoSink : nullptr;
  if (o.proto) proto_begin(name, o.extern_only, o.with_line);
  lex_scan(state);
  const bool failed = file_failed(slot);  // the scan stopped at a failure, not at the end
  (void)file_close(slot);
  if (o.proto) proto_finish();
  if (failed) {
    if (!o.proto) con_print(kListerBreak);
    say("a read of \"", name, "\" failed; the listing is incomplete");
    return kListerReadFailed;
  }
  lex_finish(state);
  return kListerDone;
}

}  // namespace

int siglist_main(int argc, char** argv) {
  // Only an exact first word asks for help or the version, before any file
  // is touched; a file of that name is still reached as ./--help.
  const std::string_view first = argc >= 2 ? argv[1] : "";
  if (first == "--help" || first == "--version") {
    con_text(first == "--help" ? kListerHelp : kListerVersion);  // longer than con_print's buffer
    return kListerDone;
  }
  (void)file_table_init(1);  // a pool too short for the slot shows as a failed open
  if (first != "--lex" && first != "--proto") return list_default(argc, argv);
  Options options;
  if (!read_options(argc, argv, options)) return kListerBadUsage;
  const bool many = argc - options.first_file > 1;
  int status = kListerDone;
  for (int i = options.first_file; i < argc; ++i) {
    const int one = list_lexing(options, argv[i], many);
    if (one > status) status = one;  // the worst: a read error over a file not opened
  }
  return status;
}
