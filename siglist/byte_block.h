// Sixteen bytes at a time: which bytes of a block belong to a small fixed
// set. The lexing scanner and the prototype writer spend most of their time
// passing bytes that mean nothing to them; a test of sixteen at once, one
// bit a byte, lets them find the next one that does in a few instructions
// instead of a table lookup and a branch a byte.
//
// With SSE2 (every x86-64) a block is one load and one compare a member of
// the set; elsewhere the same mask is built byte by byte, which gives the
// same answers at the old speed. The callers test whole blocks only and take
// the last few bytes of a buffer one at a time, so nothing past its end is
// read.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr size_t kByteBlock = 16;

// The masks built byte by byte: the answers every form must give.
template <uint8_t... members>
constexpr uint32_t block_any_of_bytewise(const uint8_t* p) {
  uint32_t mask = 0;
  for (size_t i = 0; i < kByteBlock; ++i) {
    if (((p[i] == members) || ...)) mask |= 1u << i;
  }
  return mask;
}
constexpr uint32_t block_blanks_bytewise(const uint8_t* p) {
  return block_any_of_bytewise<' ', '\t', '\r', '\v', '\f'>(p);
}
template <uint8_t low, uint8_t high>
constexpr uint32_t block_in_range_bytewise(const uint8_t* p) {
  uint32_t mask = 0;
  for (size_t i = 0; i < kByteBlock; ++i) {
    if (p[i] >= low && p[i] <= high) mask |= 1u << i;
  }
  return mask;
}
constexpr uint32_t block_name_starts_bytewise(const uint8_t* p) {
  uint32_t mask = 0;
  for (size_t i = 0; i < kByteBlock; ++i) {
    const uint8_t c = p[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') mask |= 1u << i;
  }
  return mask;
}

#if defined(__SSE2__)
namespace byte_block_detail {
[[gnu::always_inline]] inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[gnu::always_inline]] inline __m128i equal(__m128i x, uint8_t c) {
  return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c)));
}
[[gnu::always_inline]] inline uint32_t bits(__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); }
}  // namespace byte_block_detail
#endif

// Bit i set when byte i of the block at p is one of `members`.
template <uint8_t... members>
[[gnu::always_inline]] inline uint32_t block_any_of(const uint8_t* p) {
#if defined(__SSE2__)
  using namespace byte_block_detail;
  const __m128i x = load(p);
  __m128i m = _mm_setzero_si128();
  ((m = _mm_or_si128(m, equal(x, members))), ...);
  return bits(m);
#else
  return block_any_of_bytewise<members...>(p);
#endif
}

// Bit i set when byte i of the block at p is a blank: space, tab, CR, VT, FF.
[[gnu::always_inline]] inline uint32_t block_blanks(const uint8_t* p) {
  return block_any_of<' ', '\t', '\r', '\v', '\f'>(p);
}

// Bit i set when byte i of the block at p lies in [low, high].
template <uint8_t low, uint8_t high>
[[gnu::always_inline]] inline uint32_t block_in_range(const uint8_t* p) {
  static_assert(low <= high);
#if defined(__SSE2__)
  using namespace byte_block_detail;
  // Below `low` wraps round to above high - low: one unsigned test.
  const __m128i above = _mm_sub_epi8(load(p), _mm_set1_epi8(static_cast<char>(low)));
  return bits(_mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(static_cast<char>(high - low))), above));
#else
  return block_in_range_bytewise<low, high>(p);
#endif
}

// Bit i set when byte i of the block at p may start a name: an ASCII letter or '_'.
[[gnu::always_inline]] inline uint32_t block_name_starts(const uint8_t* p) {
#if defined(__SSE2__)
  using namespace byte_block_detail;
  const __m128i x = load(p);
  // Setting bit 5 maps each capital onto its small letter and no other byte
  // into 'a'..'z'.
  const __m128i above_a = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(above_a, _mm_set1_epi8(25)), above_a);
  return bits(_mm_or_si128(letter, equal(x, '_')));
#else
  return block_name_starts_bytewise(p);
#endif
}
