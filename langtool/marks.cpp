/*
 * Classifies a line by the mark behind its leading delimiters, and finds the text after that mark.
 */
#include "marks.h"

#include <cstring>

#include "token.h"

namespace {

// The mark's word ends the mark, or a delimiter follows it.
bool starts(const char* line, const char* mark) {
  const size_t n = std::strlen(mark);
  return std::strncmp(line, mark, n) == 0 && (line[n] == '\0' || is_delimiter(line[n]));
}

}  // namespace

MarkKind mark_of(const char* line) {
  const char* at = skip_delimiters(line);
  // No delimiter need follow here, so ";#TEXT" counts too.
  if (std::strncmp(at, kMarkComment, 2) == 0) return MarkKind::kComment;
  if (starts(at, kMarkSame)) return MarkKind::kSame;
  if (starts(at, kMarkReview)) return MarkKind::kReview;
  return MarkKind::kNone;
}

const char* mark_text(const char* line) {
  const char* at = skip_delimiters(line);
  // Any kind but kReview skips two characters, so call this only for comment or review lines.
  at += mark_of(line) == MarkKind::kReview ? std::strlen(kMarkReview) : std::strlen(kMarkComment);
  return *at == ' ' ? at + 1 : at;
}
