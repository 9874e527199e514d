// langtool po: the bridge to gettext's PO files, so that translators can use
// PO editors, translation memories and msgmerge.
//
//   langtool po export REFERENCE [TRANSLATION] [-o FILE] [--charset NAME] [--language CODE]
//   langtool po import FILE.po REFERENCE -o NAME.LXT [--charset NAME]
#pragma once

// args[0] is export or import, the rest its operands and options. Returns
// the exit status (2 for a command line that is not understood).
int po_main(int count, char** args);
