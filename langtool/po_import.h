// langtool po import: a language source in the reference's order and layout
// (its comments, blank lines and other lines kept), each string line that
// decides an ID carrying the PO file's translation of it.
//
// An entry that is untranslated, fuzzy, outdated (its msgid is no longer
// the reference's string) or missing keeps the reference's line as it is.
// A translation is written with the fewest escapes that keep it on one line
// of at most 255 characters. Any error (the PO file's syntax, charset,
// entries the reference lacks, a character the code page cannot hold, a
// string that does not fit one line) leaves the output as it was.
#pragma once

struct PoImportJob {
  const char* po_file = "";
  const char* reference = "";
  const char* output = "";
  const char* charset = "";
  bool use_fuzzy = false;  // fuzzy translations are taken as translations
};

// An entry for an ID the reference no longer has is passed over with a
// warning, as msgmerge's obsolete entries are. A translation whose
// directives do not match the reference's keeps the reference's line.
//
// Returns the exit status: 0 written; 1 the PO file or a translation is at
// fault (written all the same when only directives did not match) or the
// output cannot be written; 2 an input cannot be opened or the
// charset is unknown.
int po_import(const PoImportJob& job);
