// How this works: argv[1] names the subcommand, a row of kCommands, and the
// rest are its operands; each subcommand prints what it makes on standard
// output (con_print, CR LF lines) and every error and warning through the
// diagnostics module (diag, standard error, LF lines), and answers its exit
// status (status.h). The options and a command line that is not understood
// are answered before the file table is set up, so they touch no file.
// Table files go through raw slots in large reads; the one buffered slot
// serves the line reads of language sources.
#include "tool.h"

#include <cstdint>

#include "check.h"
#include "compare.h"
#include "diag.h"
#include "dump.h"
#include "file_table.h"
#include "format.h"
#include "os.h"
#include "po.h"
#include "report.h"
#include "show.h"
#include "text.h"
#include "update.h"
#include "verify.h"
#include "version.h"

namespace {

// One command: a row here, the function that runs it, and its texts. A new
// command is one more row; the usage text is made from the rows.
struct Command {
  const char* name;
  const char* operands;  // as the usage line shows them
  const char* summary;   // its lines in the usage text, indented under the command name
  const char* help;      // what `langtool NAME --help` prints below the usage line
  const char* done;      // what status 0 tells of it
  const char* failed;    // what status 1 tells of it
  int min_operands;
  int max_operands;                // kAnyCount: no upper bound
  const char* const* subcommands;  // words that may stand before its --help; nullptr: none
  int (*run)(int count, char** operands);
};
constexpr int kAnyCount = -1;
constexpr const char* kPoSubcommands[] = {"export", "import", nullptr};

int run_verify(int count, char** names) { return verify_main(count, names); }
int run_dump(int, char** operands) { return dump_main(operands[0]); }
int run_compare(int, char** operands) { return compare_main(operands[0], operands[1]); }

constexpr Command kCommands[] = {
    {.name = "verify",
     .operands = "FILE...",
     .summary = "checks compiled string table files (NAME.SLN, NAME.CLN): one line\r\n"
                "per file, OK with its highest ID, string count and size, or the\r\n"
                "first fault with its byte offset\r\n",
     .help = "Checks each compiled string table file (NAME.SLN, NAME.CLN) against the\r\n"
             "table layout and its CRC, and prints one line per file: OK with its highest\r\n"
             "ID, string count and size, or the byte offset and kind of its first fault.\r\n",
     .done = "every file passed",
     .failed = "a file failed its check",
     .min_operands = 1,
     .max_operands = kAnyCount,
     .subcommands = nullptr,
     .run = run_verify},
    {.name = "dump",
     .operands = "NAME",
     .summary = "writes a language source made from NAME.SLN and NAME.CLN to\r\n"
                "standard output; compiled again, it gives every ID its string\r\n",
     .help = "Writes to standard output a language source made from NAME.SLN and\r\n"
             "NAME.CLN (either may be missing, not both); compiled again with langcomp,\r\n"
             "it gives every ID its string. NAME is cut at the first dot of its file\r\n"
             "name, as langcomp cuts it. What it found goes into comment lines; its\r\n"
             "errors go to standard error as well.\r\n",
     .done = "every string written",
     .failed = "a file failed its check or a string could not be written",
     .min_operands = 1,
     .max_operands = 1,
     .subcommands = nullptr,
     .run = run_dump},
    {.name = "compare",
     .operands = "REF OTHER",
     .summary = "lists per table the IDs that the language source OTHER lacks\r\n"
                "against REF, the IDs it adds, and those with the same string\r\n",
     .help = "Reads the language sources REF (the reference language) and OTHER (a\r\n"
             "translation) as langcomp reads them, and lists per table the IDs that\r\n"
             "OTHER lacks against REF, the IDs it adds, and those with the same string\r\n"
             "(likely not yet translated).\r\n",
     .done = "OTHER lacks no ID of REF",
     .failed = "OTHER lacks some",
     .min_operands = 2,
     .max_operands = 2,
     .subcommands = nullptr,
     .run = run_compare},
    {.name = "check",
     .operands = "[--strict] [--allow-same] [--work-area N] [--charset NAME] SOURCE [REFERENCE]",
     .summary = "reports the slips in a language source as FILE:LINE: error: or\r\n"
                "warning: lines on standard error, and against REFERENCE\r\n"
                "directives, line breaks, missing, extra and untranslated strings\r\n"
                "with statistics per table\r\n",
     .help = "Reads the language source SOURCE as langcomp reads it and reports, as\r\n"
             "FILE:LINE: error: or FILE:LINE: warning: lines on standard error, sorted by\r\n"
             "line, what the compiler would do with it that its author most likely did\r\n"
             "not mean: cut lines, open quotes, IDs out of range or given twice, a full\r\n"
             "string area, lines of no table, odd first tokens, ignored text, unknown\r\n"
             "directives. Against REFERENCE (the language the board's code was written\r\n"
             "for) it also compares each ID's directives and line break, and names\r\n"
             "missing, extra and identical strings, with statistics per table on\r\n"
             "standard output.\r\n"
             "\r\n"
             "  --strict        any finding, not only an error, gives status 1\r\n"
             "  --allow-same    strings identical to the reference's are no finding\r\n"
             "  --work-area N   the string area of a compiler built with work area N\r\n"
             "  --charset NAME  the code page of the sources (default CP437), in which\r\n"
             "                  their text is shown in a UTF-8 terminal\r\n",
     .done = "no error (warnings allowed)",
     .failed = "an error (with --strict: any finding)",
     .min_operands = 0,  // check itself says what it lacks
     .max_operands = kAnyCount,
     .subcommands = nullptr,
     .run = check_main},
    {.name = "po",
     .operands = "export REFERENCE [TRANSLATION [--previous OLD_REFERENCE]] [-o FILE]\r\n"
                 "                          [--charset NAME] [--language CODE]\r\n"
                 "       langtool po import FILE.po REFERENCE -o NAME.LXT [--charset NAME] [--use-fuzzy]",
     .summary = "export writes a PO template of REFERENCE (or a PO file of\r\n"
                "TRANSLATION against it) for PO editors and msgmerge; import\r\n"
                "writes the PO file's translations into a copy of REFERENCE\r\n",
     .help = "export writes a PO template of the language source REFERENCE, or with\r\n"
             "TRANSLATION a PO file of that translation against it, to FILE or standard\r\n"
             "output: one entry per string line, its table and ID as the context.\r\n"
             "import writes NAME.LXT: REFERENCE with each string line carrying the PO\r\n"
             "file's translation (fuzzy and untranslated entries keep the reference's).\r\n"
             "Strings are the board's code page (--charset, default CP437) in the\r\n"
             "language sources and UTF-8 in the PO files. When an input is at fault or\r\n"
             "the output cannot be written, nothing is written; but an import whose only\r\n"
             "faults are translations with a directive error writes its file, those\r\n"
             "lines keeping the reference's string, and exits with 1.\r\n",
     .done = "the file was written",
     .failed = "an input is at fault",
     .min_operands = 0,  // po itself says what it lacks
     .max_operands = kAnyCount,
     .subcommands = kPoSubcommands,
     .run = po_main},
    {.name = "update",
     .operands = "TRANSLATION OLD_REFERENCE NEW_REFERENCE [-o FILE | -U]",
     .summary = "brings TRANSLATION from OLD_REFERENCE to NEW_REFERENCE: new IDs\r\n"
                "and changed English marked for review, dropped IDs removed\r\n",
     .help = "Writes TRANSLATION in NEW_REFERENCE's order and comment layout, to FILE,\r\n"
             "to standard output, or with -U over TRANSLATION itself (replaced whole).\r\n"
             "A line whose English did not change keeps its translation byte for byte;\r\n"
             "one whose English changed keeps it under \";!review was:\" and \";!review\r\n"
             "now:\" lines; a new ID takes the English under \";!review new:\". IDs that\r\n"
             "NEW_REFERENCE dropped are left out and named on standard error. The\r\n"
             "translator's \";#\" comments and \";!\" marks stay with their ID. check\r\n"
             "warns of each line marked for review; removing the mark accepts it. An -o\r\n"
             "that names an input is refused.\r\n",
     .done = "the translation was written",
     .failed = "an input holds an ID of 1000 or more",
     .min_operands = 0,  // update itself says what it lacks
     .max_operands = kAnyCount,
     .subcommands = nullptr,
     .run = update_main},
    {.name = "report",
     .operands = "[--json] SOURCE [REFERENCE] [-o FILE]",
     .summary = "writes one self-contained HTML page: every string as the\r\n"
                "callers' screen shows it, check's findings and the progress\r\n"
                "per table (--json: the same facts as JSON)\r\n",
     .help = "Writes one HTML page, to FILE or standard output, that needs no network\r\n"
             "and no other file: the counts and a progress bar per table, then one row\r\n"
             "per ID in source order (anchor #SM042) with the strings as written and as\r\n"
             "the callers' 80 x 25 screen shows them (colours, attributes, code page 437\r\n"
             "glyphs, the 80-column edge and a mark where a string runs past it), side\r\n"
             "by side with REFERENCE's, and check's findings as FILE:LINE. The IDs only\r\n"
             "REFERENCE has follow. Buttons show all rows, problems, untranslated or\r\n"
             "changed strings; without scripts the page shows everything.\r\n"
             "\r\n"
             "  --json     the counts, and per string its table, ID, line, width, whether\r\n"
             "             it fits and its findings, as JSON\r\n"
             "  -o FILE    write FILE (replaced whole, only when all of it is written)\r\n",
     .done = "the page was written, whatever the findings",
     .failed = "never: findings are in the page, not in the status",
     .min_operands = 0,  // report itself says what it lacks
     .max_operands = kAnyCount,
     .subcommands = nullptr,
     .run = report_main},
    {.name = "show",
     .operands = "[--plain] SOURCE ID...",
     .summary = "shows strings of SOURCE (SM42, CM7, NM1) as the callers' screen\r\n"
                "shows them: colours on a terminal, plain text with --plain\r\n",
     .help = "Plays each named string of SOURCE onto the callers' 80 x 25 screen and\r\n"
             "prints the result: code page 437 glyphs in UTF-8, with the string's\r\n"
             "colours and attributes as SGR sequences when standard output is a\r\n"
             "terminal. An ID is the table letter and the number: SM42, CM7; NM42\r\n"
             "names the SM string of an N line.\r\n"
             "\r\n"
             "  --plain    glyphs alone, without colours, on a terminal too\r\n",
     .done = "every string shown",
     .failed = "SOURCE has no string of a named ID",
     .min_operands = 0,  // show itself says what it lacks
     .max_operands = kAnyCount,
     .subcommands = nullptr,
     .run = show_main},
};

constexpr int kNameColumn = 11;  // the summaries start here, after "  NAME" and at least two spaces

constexpr bool names_fit_the_column() {
  for (const Command& command : kCommands) {
    int length = 0;
    while (command.name[length] != '\0') ++length;
    if (2 + length + 2 > kNameColumn) return false;
  }
  return true;
}
static_assert(names_fit_the_column(), "a command name too long for the usage text's column");

// con_print's buffer is smaller than some texts (and than an argument may be),
// so these go out unformatted, through con_text.
void put_spaces(int count) {
  for (int i = 0; i < count; ++i) con_putc(' ');
}

void put_usage_line(const char* lead, const Command& command) {
  con_text(lead);
  con_text("langtool ");
  con_text(command.name);
  con_text(" ");
  con_text(command.operands);
  con_text("\r\n");
}

// The summary's first line follows the name; the others are indented to match.
void put_summary(const Command& command) {
  con_text("  ");
  con_text(command.name);
  put_spaces(kNameColumn - 2 - static_cast<int>(text_length(command.name)));
  for (const char* at = command.summary; *at != '\0'; ++at) {
    con_putc(static_cast<uint8_t>(*at));
    if (*at == '\n' && at[1] != '\0') put_spaces(kNameColumn);
  }
}

// The statuses every command shares, beside the two it words for itself.
void put_statuses(const char* done, const char* failed) {
  con_print("Exit status:\r\n  %u  ", kToolOk);
  con_text(done);
  con_print("\r\n  %u  ", kToolFailed);
  con_text(failed);
  con_print("\r\n  %u  the command line was not understood\r\n", kToolUsage);
  con_print(
      "  %u  an input cannot be read: missing, unreadable, a directory, or a read\r\n"
      "     failed before its end\r\n",
      kToolCannotRead);
  con_print("  %u  an output cannot be written, standard output included\r\n", kToolCannotWrite);
}

int usage() {
  const char* lead = "Usage: ";
  for (const Command& command : kCommands) {
    put_usage_line(lead, command);
    lead = "       ";
  }
  con_text(
      "       langtool COMMAND --help\r\n"
      "       langtool --help | --version\r\n"
      "\r\n");
  for (const Command& command : kCommands) put_summary(command);
  con_text(
      "\r\n"
      "Errors and warnings go to standard error, as FILE:LINE: error: TEXT where a\r\n"
      "line is known and as langtool: COMMAND: TEXT otherwise.\r\n"
      "\r\n");
  put_statuses("all went well", "differs or has errors: see each command's --help");
  return kToolOk;
}

int command_help(const Command& command) {
  put_usage_line("Usage: ", command);
  con_text("\r\n");
  con_text(command.help);
  con_text("\r\n");
  put_statuses(command.done, command.failed);
  return kToolOk;
}

// A wrong number of operands: what is wrong, the usage line and where to read more.
int command_usage(const Command& command, int count, char** operands) {
  if (count < command.min_operands) {
    diag_usage("too few operands");
  } else {
    diag_usage("one operand too many: %s", operands[command.max_operands]);
  }
  return kToolUsage;
}

// The word names no command: say which word, and where the commands are listed.
int unknown_word(const char* word) {
  if (word[0] == '-') {
    diag_usage("unknown option \"%s\"", word);
  } else {
    diag_usage("unknown command \"%s\"", word);
  }
  return kToolUsage;
}

// --help right after the command, or after one of its subcommands.
bool asks_help(const Command& command, int argc, char** argv) {
  if (argc >= 3 && text_equal(argv[2], "--help")) return true;
  if (command.subcommands == nullptr || argc < 4 || !text_equal(argv[3], "--help")) return false;
  for (const char* const* word = command.subcommands; *word != nullptr; ++word) {
    if (text_equal(argv[2], *word)) return true;
  }
  return false;
}

const Command* find_command(const char* name) {
  for (const Command& command : kCommands) {
    if (text_equal(name, command.name)) return &command;
  }
  return nullptr;
}

int run_command(const Command& command, int count, char** operands) {
  diag_start(command.name, command.operands);
  if (count < command.min_operands || (command.max_operands != kAnyCount && count > command.max_operands))
    return command_usage(command, count, operands);
  if (file_table_init(1) == 0) {
    diag_error("not enough memory to run");
    return kToolFailed;
  }
  const int status = command.run(count, operands);
  diag_flush();  // whatever a command left in the store
  return status;
}

}  // namespace

namespace {

int dispatch(int argc, char** argv) {
  if (argc < 2) {
    diag_usage("no command given");
    return kToolUsage;
  }
  const char* word = argv[1];
  if (text_equal(word, "--help") || text_equal(word, "-h")) return usage();
  if (text_equal(word, "--version")) {
    con_print("langtool (%s) %s\r\n", VORN_PACKAGE, VORN_VERSION);
    return kToolOk;
  }
  const Command* command = find_command(word);
  if (command == nullptr) return unknown_word(word);
  // Only the word right after the command (or its subcommand) asks for its
  // help; a file of that name is reached as ./--help.
  if (asks_help(*command, argc, argv)) {
    diag_start(command->name, command->operands);
    return command_help(*command);
  }
  return run_command(*command, argc - 2, argv + 2);
}

}  // namespace

int langtool_main(int argc, char** argv) {
  const int status = dispatch(argc, argv);
  // A lost standard output is a failure to write: the exit says so in a line of its own.
  if (status == kToolOk && !os_output_ok()) return kToolCannotWrite;
  return status;
}
