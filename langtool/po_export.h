// langtool po export: a PO template of the reference language source, or a
// PO file of a translation against it, written with libgettextpo.
//
// One entry per string line of the reference that decides an ID's string,
// in the reference's order: msgctxt the line's first token as written,
// msgid its decoded string, msgstr the translation's string for that table
// and ID (empty when it has none), #. the comment lines directly above it,
// #: the reference and the line. Strings go from the code page to UTF-8.
#pragma once

struct PoExportJob {
  const char* reference = "";
  const char* translation = nullptr;  // nullptr: a template (POT)
  const char* output = nullptr;       // nullptr: standard output
  const char* charset = "";
  const char* language = nullptr;  // the header's Language; nullptr: left empty
  const char* previous = nullptr;  // the reference the translation was made against; nullptr: none
};

// Returns the exit status: 0 written; 1 a string cannot be converted, an ID
// is out of range or the output cannot be written (then no output file is
// made or changed); 2 an input cannot be opened or the charset is unknown.
int po_export(const PoExportJob& job);
