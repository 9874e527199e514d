// Tokens against a replaceable delimiter set, the option switch character and
// the path helpers that follow it, and numbers in bases 2 to 36.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr uint16_t kDelimiterMax = 18;  // characters the set holds

// The members of a set as a table of all 256 byte values; the zero byte,
// the set's terminator, is never one.
constexpr std::array<bool, 256> delimiter_table(const char* set) {
  std::array<bool, 256> member{};
  for (; *set != '\0'; ++set) member[static_cast<uint8_t>(*set)] = true;
  return member;
}

struct Delimiters {
  std::array<char, kDelimiterMax + 1> set{' ', '\t', ',', '+', '\0'};
  std::array<bool, 256> member = delimiter_table(set.data());  // set, looked up in one step
};
extern Delimiters g_delimiters;
void token_reset();  // back to the process-start state (tests)

void set_delimiters(const char* set);  // copies at most kDelimiterMax characters
// The zero byte never is one.
inline bool is_delimiter(int c) { return g_delimiters.member[static_cast<uint8_t>(c)]; }
const char* skip_delimiters(const char* at);
const char* skip_token(const char* at);  // past the token and the delimiters behind it
// Copies the leading token (up to a delimiter, the switch character or the
// end) into dst, cut to what fits, always terminated. Returns the token's
// full length, so a caller can tell that it was cut.
uint16_t copy_token(std::span<char> dst, const char* src);

uint8_t get_switch_char();   // the platform's; 0 on this platform (none)
bool is_switch_char(int c);  // a zero switch character never matches
// Option letters behind switch characters, upper-cased, cut to what fits.
void collect_switches(std::span<char> dst, const char* src);
bool is_path_separator(int c);  // '\\' or '/', unless it is the switch character
int filename_char(int c);       // the character made safe for a file name
bool has_wildcard(const char* text);
// dst receives the drive and directory part (cut to what fits); returns the
// position of the file-name part in src.
const char* split_path(std::span<char> dst, const char* src);

uint32_t parse_number(const char* text, uint16_t base);  // value of the leading digits, mod 2^32
uint16_t parse_decimal(const char* text);                // low 16 bits of base 10
