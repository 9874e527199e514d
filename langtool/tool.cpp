// How this works: argv[1] names the subcommand, a row of kCommands, and the
// rest are its operands; each subcommand prints through con_print and answers
// its exit status. The options and a command line that is not understood are
// answered before the file table is set up, so they touch no file.
// Table files go through raw slots in large reads; the one buffered slot
// serves the line reads of language sources.
#include "tool.h"

#include <cstdint>

#include "check.h"
#include "compare.h"
#include "dump.h"
#include "file_table.h"
#include "format.h"
#include "po.h"
#include "table_image.h"
#include "text.h"
#include "version.h"

namespace {

// One command: a row here, the function that runs it, and its texts. A new
// command is one more row; the usage text is made from the rows.
struct Command {
  const char* name;
  const char* operands;  // as the usage line shows them
  const char* summary;   // its lines in the usage text, indented under the command name
  const char* help;      // what `langtool NAME --help` prints below the usage line
  int min_operands;
  int max_operands;  // kAnyCount: no upper bound
  int (*run)(int count, char** operands);
};
constexpr int kAnyCount = -1;

int verify_main(int count, char** names) {
  int status = kToolOk;
  for (int i = 0; i < count; ++i) {
    if (!verify_file(names[i])) status = kToolFailed;
  }
  return status;
}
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
             "ID, string count and size, or the byte offset and kind of its first fault.\r\n"
             "\r\n"
             "Exit status: 0 every file passed, 1 a file failed or could not be opened,\r\n"
             "2 the command line was not understood.\r\n",
     .min_operands = 1,
     .max_operands = kAnyCount,
     .run = verify_main},
    {.name = "dump",
     .operands = "NAME",
     .summary = "writes a language source made from NAME.SLN and NAME.CLN to\r\n"
                "standard output; compiled again, it gives every ID its string\r\n",
     .help = "Writes to standard output a language source made from NAME.SLN and\r\n"
             "NAME.CLN (either may be missing, not both); compiled again with langcomp,\r\n"
             "it gives every ID its string. Its messages are comment lines.\r\n"
             "\r\n"
             "Exit status: 0 every string written, 1 a file failed its check, neither\r\n"
             "file was found or a string could not be written, 2 the command line was\r\n"
             "not understood.\r\n",
     .min_operands = 1,
     .max_operands = 1,
     .run = run_dump},
    {.name = "compare",
     .operands = "REF OTHER",
     .summary = "lists per table the IDs that the language source OTHER lacks\r\n"
                "against REF, the IDs it adds, and those with the same string\r\n",
     .help = "Reads the language sources REF (the reference language) and OTHER (a\r\n"
             "translation) as langcomp reads them, and lists per table the IDs that\r\n"
             "OTHER lacks against REF, the IDs it adds, and those with the same string\r\n"
             "(likely not yet translated).\r\n"
             "\r\n"
             "Exit status: 0 OTHER lacks no ID of REF, 1 it lacks some or a source could\r\n"
             "not be read, 2 the command line was not understood.\r\n",
     .min_operands = 2,
     .max_operands = 2,
     .run = run_compare},
    {.name = "check",
     .operands = "[--strict] [--allow-same] [--work-area N] SOURCE [REFERENCE]",
     .summary = "reports the slips in a language source as FILE:LINE: error: or\r\n"
                "warning: lines on standard error, and against REFERENCE\r\n"
                "directives, line breaks, missing, extra and untranslated strings\r\n"
                "with statistics per table\r\n",
     .help = "Reads the language source SOURCE as langcomp reads it and reports, as\r\n"
             "FILE:LINE: error: or FILE:LINE: warning: lines on standard error, what the\r\n"
             "compiler would do with it that its author most likely did not mean: cut\r\n"
             "lines, open quotes, IDs out of range or given twice, a full string area,\r\n"
             "lines of no table, odd first tokens, ignored text, unknown directives.\r\n"
             "Against REFERENCE (the language the board's code was written for) it also\r\n"
             "compares each ID's directives and line break, and names missing, extra and\r\n"
             "identical strings, with statistics per table on standard output.\r\n"
             "\r\n"
             "  --strict       any finding, not only an error, gives status 1\r\n"
             "  --allow-same   strings identical to the reference's are no finding\r\n"
             "  --work-area N  the string area of a compiler built with work area N\r\n"
             "\r\n"
             "Exit status: 0 no error (warnings allowed), 1 an error (--strict: any\r\n"
             "finding), 2 a command line not understood or a file that cannot be read.\r\n",
     .min_operands = 0,  // check itself says what it lacks
     .max_operands = kAnyCount,
     .run = check_main},
    {.name = "po",
     .operands = "export REFERENCE [TRANSLATION] [-o FILE] [--charset NAME] [--language CODE]\r\n"
                 "       langtool po import FILE.po REFERENCE -o NAME.LXT [--charset NAME]",
     .summary = "export writes a PO template of REFERENCE (or a PO file of\r\n"
                "TRANSLATION against it) for PO editors and msgmerge; import\r\n"
                "writes the PO file's translations into a copy of REFERENCE\r\n",
     .help = "export writes a PO template of the language source REFERENCE, or with\r\n"
             "TRANSLATION a PO file of that translation against it, to FILE or standard\r\n"
             "output: one entry per string line, its table and ID as the context.\r\n"
             "import writes NAME.LXT: REFERENCE with each string line carrying the PO\r\n"
             "file's translation (fuzzy and untranslated entries keep the reference's).\r\n"
             "Strings are the board's code page (--charset, default CP437) in the\r\n"
             "language sources and UTF-8 in the PO files.\r\n"
             "\r\n"
             "Exit status: 0 the file was written, 1 an input is at fault or the output\r\n"
             "cannot be written (nothing is written then), 2 the command line was not\r\n"
             "understood, an input cannot be opened or the code page is unknown.\r\n",
     .min_operands = 0,  // po itself says what it lacks
     .max_operands = kAnyCount,
     .run = po_main},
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

int usage(int status) {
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
      "Exit status: 0 all went well, 1 a check failed or something is lacking,\r\n"
      "2 the command line was not understood.\r\n");
  return status;
}

int command_help(const Command& command) {
  put_usage_line("Usage: ", command);
  con_text("\r\n");
  con_text(command.help);
  return kToolOk;
}

// A wrong number of operands: the command's own usage line and where to read more.
int command_usage(const Command& command) {
  put_usage_line("Usage: ", command);
  con_text("Try \"langtool ");
  con_text(command.name);
  con_text(" --help\" for more.\r\n");
  return kToolUsage;
}

// The word names no command: say which word, and where the commands are listed.
int unknown_word(const char* word) {
  con_text(word[0] == '-' ? "langtool: unknown option \"" : "langtool: unknown command \"");
  con_text(word);
  con_text("\"\r\nTry \"langtool --help\" for the commands.\r\n");
  return kToolUsage;
}

const Command* find_command(const char* name) {
  for (const Command& command : kCommands) {
    if (text_equal(name, command.name)) return &command;
  }
  return nullptr;
}

int run_command(const Command& command, int count, char** operands) {
  if (count < command.min_operands || (command.max_operands != kAnyCount && count > command.max_operands))
    return command_usage(command);
  if (file_table_init(1) == 0) {
    con_print("langtool: not enough memory to run\r\n");
    return kToolFailed;
  }
  return command.run(count, operands);
}

}  // namespace

bool verify_file(const char* name) {
  TableImage image;
  con_text(name);  // whole, however long: con_print would cut the line and lose its verdict
  if (!table_image_load(image, name)) {
    con_print(": cannot be opened as a file (missing, unreadable or a directory)\r\n");
    return false;
  }
  const TableCheck check = table_check(table_image_bytes(image));
  if (!check.ok) {
    con_print(": fault at offset %lu: %s\r\n", check.offset, check.message.data());
    return false;
  }
  con_print(": OK: highest ID %u, %u string%s, %u bytes of strings\r\n", check.highest, check.strings,
            check.strings == 1 ? "" : "s", check.block_bytes);
  return true;
}

int langtool_main(int argc, char** argv) {
  if (argc < 2) return usage(kToolUsage);
  const char* word = argv[1];
  if (text_equal(word, "--help") || text_equal(word, "-h")) return usage(kToolOk);
  if (text_equal(word, "--version")) {
    con_print("langtool (%s) %s\r\n", VORN_PACKAGE, VORN_VERSION);
    return kToolOk;
  }
  const Command* command = find_command(word);
  if (command == nullptr) return unknown_word(word);
  // Only the word right after the command asks for its help; a file of that
  // name is reached as ./--help.
  if (argc >= 3 && text_equal(argv[2], "--help")) return command_help(*command);
  return run_command(*command, argc - 2, argv + 2);
}
