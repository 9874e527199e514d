// langtool update: a translation brought up to a new reference without PO.
//
//   langtool update TRANSLATION OLD_REFERENCE NEW_REFERENCE [-o FILE | -U]
//
// The result is NEW_REFERENCE's lines in its order and comment layout, each
// string line that decides an ID carrying TRANSLATION's line for it:
// - an ID whose English did not change keeps the translation's line byte for
//   byte (its string, rewritten under the new line's head, when the head
//   differs);
// - an ID whose English changed keeps its translation, under two review
//   marks that show the old and the new English;
// - a new ID takes the English string under a review mark;
// - an ID that NEW_REFERENCE dropped is left out and named on standard error.
// The translator's comments and marks (marks.h) above a line stay with its ID.
#pragma once

// Runs the command on the words behind "update"; returns the exit status:
// 0 written, 1 an ID of 1000 or more in an input, 2 a command line not
// understood, 3 an input that cannot be opened or read, 4 an output refused
// or that cannot be written (it is then left as it was).
int update_main(int count, char** words);
