/*
 * Checks the character classes, case mapping and bounded writers of text.h against exact expected
 * results. Classes and case mapping are compared, for all 256 byte values, with answers worked out
 * separately in the test. The writers are driven by a table: each row becomes one call on a span
 * at the front of a larger sentinel-filled buffer, so a write past the span shows. Each test
 * builds its own data, so their order does not matter.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string range(int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(c);
  return s;
}

// The member list is a std::string because the control characters include the zero byte, which
// would end a plain C string at once.
struct ClassRow {
  const char* name;
  bool (*test)(int);
  std::string members;
};

// Each class against its exact member list, over every byte: as an unsigned
// byte, as a signed char (bytes above 127 arrive negative), and with high bits
// above the low byte, which must not count.
TEST(Text, CharacterClassesOverAllBytes) {
  const std::string upper = range('A', 'Z'), lower = range('a', 'z'), digit = range('0', '9');
  const std::vector<ClassRow> rows = {
      {"is_upper", is_upper, upper},
      {"is_lower", is_lower, lower},
      {"is_alpha", is_alpha, upper + lower},
      {"is_digit", is_digit, digit},
      {"is_alnum", is_alnum, upper + lower + digit},
      {"is_space", is_space, "\t\n\v\f\r "},
      {"is_control", is_control, range(0, 31) + "\x7F"},
  };
  for (const ClassRow& row : rows) {
    SCOPED_TRACE(row.name);
    for (int c = 0; c < 256; ++c) {
      SCOPED_TRACE(c);
      // The search covers the string's full length, so c = 0 is found at the front of the control
      // list.
      bool member = row.members.find(static_cast<char>(c)) != std::string::npos;
      EXPECT_EQ(row.test(c), member);
      // For example, 200 arrives here as -56 and 'A' below as 65 + 256 = 321; their low bytes are
      // 200 and 65 again.
      EXPECT_EQ(row.test(static_cast<signed char>(c)), member);
      EXPECT_EQ(row.test(c + 0x100), member);
    }
  }
}

// Only the 26 letters change case; every other byte, including the
// neighbours @ [ ` { and the upper half, comes back as it was given.
TEST(Text, CaseMappingOverAllBytes) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    int upper = c >= 'a' && c <= 'z' ? c - 32 : c;
    int lower = c >= 'A' && c <= 'Z' ? c + 32 : c;
    EXPECT_EQ(to_upper(c), upper);
    EXPECT_EQ(to_lower(c), lower);
    const int as_signed = static_cast<signed char>(c);
    // A byte that is no letter must keep its sign too: 225 goes in as -31 and must come back as
    // -31, not 225.
    EXPECT_EQ(to_upper(as_signed), c > 127 ? as_signed : upper);
    EXPECT_EQ(to_lower(as_signed), c > 127 ? as_signed : lower);
  }
}

enum class Op { kCopy, kAppend, kCopyMax, kAppendMax };

struct WriteRow {
  const char* what;
  Op op;
  const char* before;  // the destination's text; only what fits is placed, maybe unterminated
  size_t size;         // the destination span
  const char* src;
  int n;  // for the _max forms
  const char* expected;
};

char* apply(Op op, std::span<char> dst, const char* src, int n) {
  switch (op) {
    case Op::kCopy:
      return text_copy(dst, src);
    case Op::kAppend:
      return text_append(dst, src);
    case Op::kCopyMax:
      return text_copy_max(dst, src, n);
    case Op::kAppendMax:
      return text_append_max(dst, src, n);
  }
  // With no default case, the compiler can warn about an Op left out of the switch; the null then
  // fails the caller's comparison with the buffer's address.
  return nullptr;
}

// The writers return the destination, always end in a terminator inside it,
// and never touch a byte past it.
TEST(Text, BoundedWriters) {
  const std::vector<WriteRow> rows = {
      {"copy fits", Op::kCopy, "old text", 8, "hello", 0, "hello"},
      {"copy exactly fills", Op::kCopy, "", 6, "hello", 0, "hello"},
      {"copy cut at size", Op::kCopy, "", 4, "hello", 0, "hel"},
      {"copy into one byte", Op::kCopy, "x", 1, "hello", 0, ""},
      {"copy of nothing", Op::kCopy, "old", 8, "", 0, ""},
      {"copy high bytes", Op::kCopy, "", 8, "\xE1\xFF", 0, "\xE1\xFF"},
      {"append fits", Op::kAppend, "ab", 8, "cde", 0, "abcde"},
      {"append cut at size", Op::kAppend, "ab", 5, "cdefg", 0, "abcd"},
      {"append to full", Op::kAppend, "abc", 4, "d", 0, "abc"},
      {"append to unterminated", Op::kAppend, "abcdefgh", 4, "x", 0, "abc"},
      {"copy_max n 0", Op::kCopyMax, "old", 8, "hello", 0, ""},
      {"copy_max n negative", Op::kCopyMax, "old", 8, "hello", -3, ""},
      {"copy_max n short", Op::kCopyMax, "old", 8, "hello", 3, "hel"},
      {"copy_max n past the text", Op::kCopyMax, "", 8, "hello", 50, "hello"},
      {"copy_max cut at size", Op::kCopyMax, "", 3, "hello", 4, "he"},
      {"append_max n 0", Op::kAppendMax, "ab", 8, "cd", 0, "ab"},
      {"append_max n negative", Op::kAppendMax, "ab", 8, "cd", -1, "ab"},
      {"append_max n short", Op::kAppendMax, "ab", 8, "cdef", 2, "abcd"},
      {"append_max cut at size", Op::kAppendMax, "ab", 4, "cdef", 3, "abc"},
  };
  for (const WriteRow& row : rows) {
    SCOPED_TRACE(row.what);
    // A row's size must lie between 1 and 16: the copy below is bounded by the row, not by this
    // array, and size 0 leaves no terminator to compare up to.
    std::array<char, 16> storage;
    storage.fill('#');
    // The terminator is placed only if it fits: "abcdefgh" with size 4 leaves "abcd" unterminated,
    // and the append must then end the text over the 'd', giving "abc".
    std::memcpy(storage.data(), row.before, std::min(std::strlen(row.before) + 1, row.size));
    std::span<char> dst(storage.data(), row.size);
    EXPECT_EQ(apply(row.op, dst, row.src, row.n), storage.data());
    EXPECT_STREQ(storage.data(), row.expected);
    for (size_t i = row.size; i < storage.size(); ++i) EXPECT_EQ(storage[i], '#') << "byte " << i;
  }
}

TEST(Text, WritersLeaveAnEmptyDestinationAlone) {
  char guard = '#';
  // An empty span that still has a real address, so the returned pointer can be compared and a
  // stray first byte would land on the guard.
  std::span<char> none(&guard, 0);
  EXPECT_EQ(text_copy(none, "abc"), &guard);
  text_append(none, "abc");
  text_copy_max(none, "abc", 2);
  text_append_max(none, "abc", 2);
  EXPECT_EQ(guard, '#');
}

TEST(Text, LengthCountsBytesBeforeTheTerminatorIn16Bits) {
  EXPECT_EQ(text_length(""), 0);
  EXPECT_EQ(text_length("abc"), 3);
  EXPECT_EQ(text_length("\xE1\xFF\x01"), 3);
  EXPECT_EQ(text_length("ab\0cd"), 2);
  const std::string huge(70000, 'x');
  // The count wraps to 4464 instead of saturating.
  EXPECT_EQ(text_length(huge.c_str()), 70000 - 65536);
}

TEST(Text, UpperAndLowerInPlace) {
  char text[] = "abcXYZ09 @[`{\xE1\xC0~";
  text_upper(text);
  EXPECT_STREQ(text, "ABCXYZ09 @[`{\xE1\xC0~");
  // Works on the upper-cased result, so the capitals XYZ of the initial text end up small as well.
  text_lower(text);
  EXPECT_STREQ(text, "abcxyz09 @[`{\xE1\xC0~");
  char empty[] = "";
  text_upper(empty);
  EXPECT_STREQ(empty, "");
}

}  // namespace
