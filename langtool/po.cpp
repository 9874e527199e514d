// How this works: the words behind "po" are read into one job record, whose
// operands and options may come in any order; each option takes the word
// behind it and may be given once.
#include "po.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "charset.h"
#include "diag.h"
#include "format.h"
#include "po_export.h"
#include "po_import.h"
#include "status.h"
#include "text.h"

namespace {

// The limit is inclusive: a code of 32 characters passes, one of 33 is refused.
constexpr uint16_t kLanguageMax = 32;
constexpr int kMaxOperands = 2;

struct PoCommandLine {
  // Kept in the order given, as pointers to the caller's words. The subcommand gives them meaning:
  // export takes the reference first, import the PO file first.
  std::array<const char*, kMaxOperands> operands{};
  int operand_count = 0;
  // In these four, null means the option was not given; read_words relies on that to catch a
  // second one.
  const char* output = nullptr;
  const char* charset = nullptr;
  const char* language = nullptr;
  const char* previous = nullptr;
  bool use_fuzzy = false;
};

// Returns the status as well as printing, so a check can refuse and leave in one statement.
int usage(const char* reason, const char* word = "") {
  diag_usage("%s%s", reason, word);
  return kToolUsage;
}

// A language code as the header's Language field holds one: de, pt_BR, sr@latin.
bool plain_code(const char* code) {
  if (*code == '\0' || std::strlen(code) > kLanguageMax) return false;
  for (; *code != '\0'; ++code) {
    const char c = *code;
    if (!is_alnum(c) && c != '_' && c != '@' && c != '-' && c != '.') return false;
  }
  return true;
}

// 0 when the words were understood, else the usage status (already printed).
int read_words(int count, char** words, PoCommandLine& line) {
  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    // Points at the field that belongs to the option, so the checks for a missing value and a
    // repeat are written once for all four.
    const char** option = text_equal(word, "-o")           ? &line.output
                          : text_equal(word, "--charset")  ? &line.charset
                          : text_equal(word, "--language") ? &line.language
                          : text_equal(word, "--previous") ? &line.previous
                                                           : nullptr;
    if (option != nullptr) {
      // Must come before words[++i], which would step past the last word. The value itself is not
      // examined: "-o --charset" makes "--charset" the output name.
      if (i + 1 == count) return usage("a value must follow ", word);
      if (*option != nullptr) return usage("given twice: ", word);
      *option = words[++i];
      continue;
    }
    if (text_equal(word, "--use-fuzzy")) {
      line.use_fuzzy = true;
      continue;
    }
    // Only two dashes mark an unknown option; a word such as "-x" goes on as an operand.
    if (word[0] == '-' && word[1] == '-') return usage("unknown option ", word);
    // Tested before the store, so the index stays 0 or 1 and the run functions can count on at
    // most two operands.
    if (line.operand_count == kMaxOperands) return usage("one file too many: ", word);
    line.operands[static_cast<size_t>(line.operand_count++)] = word;
  }
  if (line.language != nullptr && !plain_code(line.language))
    return usage("not a language code (de, pt_BR, sr@latin): ", line.language);
  return 0;
}

int run_export(const PoCommandLine& line) {
  if (line.operand_count < 1) return usage("export needs the reference language source");
  // The export job has no field for this, so the option is refused instead of being silently
  // dropped.
  if (line.use_fuzzy) return usage("--use-fuzzy belongs to import");
  if (line.previous != nullptr && line.operand_count < 2)
    return usage("--previous needs the TRANSLATION made against OLD_REFERENCE");
  // With one operand the translation stays null, and po_export then makes a template.
  const PoExportJob job{.reference = line.operands[0],
                        .translation = line.operand_count == 2 ? line.operands[1] : nullptr,
                        .output = line.output,
                        .charset = line.charset != nullptr ? line.charset : kDefaultCharset,
                        .language = line.language,
                        .previous = line.previous};
  return po_export(job);
}

int run_import(const PoCommandLine& line) {
  if (line.operand_count < 2) return usage("import needs the PO file and the reference language source");
  // Export can do without an output name and use standard output; import cannot.
  if (line.output == nullptr) return usage("import needs -o NAME.LXT, the language source it writes");
  if (line.language != nullptr) return usage("--language belongs to export");
  if (line.previous != nullptr) return usage("--previous belongs to export");
  const PoImportJob job{.po_file = line.operands[0],
                        .reference = line.operands[1],
                        .output = line.output,
                        .charset = line.charset != nullptr ? line.charset : kDefaultCharset,
                        .use_fuzzy = line.use_fuzzy};
  return po_import(job);
}

}  // namespace

int po_main(int count, char** args) {
  if (count < 1) return usage("export or import?");
  PoCommandLine line;
  // The words are read before the subcommand is looked at, so "frob --bad" complains of --bad, not
  // of frob.
  if (const int status = read_words(count - 1, args + 1, line); status != 0) return status;
  if (text_equal(args[0], "export")) return run_export(line);
  if (text_equal(args[0], "import")) return run_import(line);
  return usage("export or import, not ", args[0]);
}
