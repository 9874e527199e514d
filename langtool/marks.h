// The comment lines a translator's language source holds for the tools:
// the compiler skips them like any comment, langtool reads them.
//
//   ;# TEXT           a translator's comment, kept with the string line below
//                     it (po export writes it as a PO translator comment,
//                     po import and update write it back above its line)
//   ;!same            the string below is the same as the reference's on
//                     purpose: check accepts it
//   ;!review TEXT     the string below needs review (update writes these for a
//                     new ID and for one whose English changed); check warns of
//                     it until the mark is removed
//
// A mark belongs to the next string line; a blank line or a line of no
// table before it ends it.
#pragma once

#include <cstdint>

enum class MarkKind : uint8_t { kNone, kComment, kSame, kReview };

inline constexpr char kMarkSame[] = ";!same";
inline constexpr char kMarkReview[] = ";!review";
inline constexpr char kMarkComment[] = ";#";

// What a line is to the tools: kNone for any line that is not one of the
// comment lines above.
MarkKind mark_of(const char* line);
// The text of a translator's comment or review mark: behind ";#" or
// ";!review" and one space.
const char* mark_text(const char* line);
