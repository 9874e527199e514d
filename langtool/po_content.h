// What a board string looks like in a PO entry, and back: the spelling of
// line breaks and control bytes that keeps gettext's programs quiet, and
// the format flag that lets them check the directives.
//
// In PO, a board line break CR LF is a plain LF (gettext's own line break);
// a lone CR or LF, and the control bytes gettext warns about (BEL, BS, VT,
// FF), are their control pictures (U+240D, U+240A, U+2407, U+2408, U+240B,
// U+240C), which no code page of the board holds, so import turns each back
// into its one byte. The other control bytes stay bytes, written by the
// export as octal escapes (po_octal_controls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// UTF-8 text of a board string into its PO spelling; false when dst is too small.
[[nodiscard]] bool po_spell(std::span<char> dst, const char* utf8);
// A PO string (UTF-8) back into the board's bytes, still UTF-8: LF is CR LF
// unless a CR stands before it, each picture its byte. false when dst is too small.
[[nodiscard]] bool po_unspell(std::span<char> dst, const char* utf8);

// The flag of an entry: what C's printf makes of the board's directives.
enum class PoFormat : uint8_t {
  kNone,       // no '%' at all: nothing to check
  kC,          // every directive means to C what it means to the board (c-format)
  kMisleading  // a '%' that C reads otherwise (no-c-format)
};
PoFormat po_format_of(const char* decoded);

// The bytes of a PO file that libgettextpo writes, with each control byte
// other than LF and TAB (which only stand inside strings there) as a
// three-digit octal escape, into dst (4 bytes for each of the count bytes
// at most); returns the bytes stored.
size_t po_octal_controls(const uint8_t* bytes, size_t count, std::span<char> dst);
