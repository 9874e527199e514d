#include "screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The screen as text, one line per row down to the lowest one reached: a
// wrapped row starts with '>', marks stand in front of their cell as {b}
// (bell), {u} (unknown sequence) and {d} (directive without a width), and
// blank cells at a row's end are left out.
std::string picture(const Screen& s) {
  std::string all;
  for (uint8_t r = 0; r <= s.bottom; ++r) {
    std::string row = s.wrapped[r] ? ">" : "";
    size_t keep = row.size();
    for (const ScreenCell& cell : s.cells[r]) {
      if (cell.marks & kMarkBell) row += "{b}";
      if (cell.marks & kMarkUnknown) row += "{u}";
      if (cell.marks & kMarkDirective) row += "{d}";
      if (cell.marks != 0) keep = row.size();
      row += static_cast<char>(cell.glyph);
      ScreenCell bare = cell;
      bare.marks = 0;
      if (bare != ScreenCell{}) keep = row.size();
    }
    row.resize(keep);
    all += (r > 0 ? "\n" : "") + row;
  }
  return all;
}

struct Case {
  const char* text;
  const char* picture;
  uint8_t row, column;  // the cursor after it
  uint32_t width;
  uint16_t unknown;
};

const Case kCases[] = {
    {"abc", "abc", 0, 3, 3, 0},
    {"a\rb", "b", 0, 1, 1, 0},
    {"ab\r\ncd", "ab\ncd", 1, 2, 2, 0},
    {"ab\ncd", "ab\n  cd", 1, 4, 4, 0},  // LF moves down and keeps the column
    {"a\tb", "a       b", 0, 9, 9, 0},
    {"12345678\tb", "12345678        b", 0, 17, 17, 0},  // from a tab stop to the next
    {"ab\b\bc", "cb", 0, 1, 2, 0},
    {"\b\bx", "x", 0, 1, 1, 0},  // never before column 1
    {"ab\fc", "c", 0, 1, 2, 0},  // FF clears; the width is the highest column ever reached
    {"a\ab", "a{b}b", 0, 2, 2, 0},
    {"\x1b[3;5Hx", "\n\n    x", 2, 5, 5, 0},
    {"ab\x1b[Hx", "xb", 0, 1, 2, 0},
    {"ab\x1b[fx", "xb", 0, 1, 2, 0},
    {"a\x1b[5Cb", "a     b", 0, 7, 7, 0},
    {"a\x1b[Cb", "a b", 0, 3, 3, 0},   // no parameter is 1
    {"a\x1b[0Cb", "a b", 0, 3, 3, 0},  // nor is 0
    {"abc\x1b[2Dx", "axc", 0, 2, 3, 0},
    {"a\x1b[9Dx", "x", 0, 1, 1, 0},
    {"\x1b[2Bx\x1b[1Ay", "\n y\nx", 1, 2, 2, 0},
    {"\x1b[5Ax", "x", 0, 1, 1, 0},
    {"\x1b[99Cx", "                                                                               x\n>", 1, 0,
     100, 0},
    {"ab\x1b[sXYZ\x1b[uc", "abcYZ", 0, 3, 5, 0},
    {"\x1b[uc", "c", 0, 1, 1, 0},  // nothing saved: the top left corner
    {"abc\x1b[2Jd", "d", 0, 1, 3, 0},
    {"abcdef\x1b[3D\x1b[Kx", "abcx", 0, 4, 6, 0},
    {"abc\x1b[0Kx", "abcx", 0, 4, 4, 0},
    {"\x1b[1mNew\x1b[0m files", "New files", 0, 9, 9, 0},
    // Sequences the terminal does not know, and broken ones: a mark, nothing done.
    {"a\x1b[5nb", "a{u}b", 0, 2, 2, 1},
    {"\x1b[38;5;1mx", "{u}x", 0, 1, 1, 1},
    {"\x1b[Jx", "{u}x", 0, 1, 1, 1},
    {"\x1b[1Jx", "{u}x", 0, 1, 1, 1},
    {"\x1b[1Kx", "{u}x", 0, 1, 1, 1},
    {"\x1b[1;2Cx", "{u}x", 0, 1, 1, 1},
    {"\x1b[1sx", "{u}x", 0, 1, 1, 1},
    {"\x1b[?25lx", "{u}x", 0, 1, 1, 1},
    {"\x1b[1 qx", "{u}x", 0, 1, 1, 1},
    {"ab\x1b", "ab{u}", 0, 2, 2, 1},
    {"ab\x1b[", "ab{u}", 0, 2, 2, 1},
    {"ab\x1b[12", "ab{u}", 0, 2, 2, 1},
    {"\x1b[12\rx", "{u}x", 0, 1, 1, 1},  // broken off by a control, which then acts
    {"\x1b]0;title\a", "{u}]0;title{b}", 0, 8, 8, 1},
    {"\x1b"
     "cx",
     "{u}cx", 0, 2, 2, 1},
    // Directives: placeholders of their stated width, narrow marks without one.
    {"%d items", "{d} items", 0, 6, 6, 0},
    {"%-20s|", "%-20s               |", 0, 21, 21, 0},
    {"%5d%%", "%5d  %", 0, 6, 6, 0},
    {"%2ld", "%2", 0, 2, 2, 0},  // the placeholder is cut to its width
    {"100%", "100", 0, 3, 3, 0},
    {"%q", "q", 0, 1, 1, 0},
    // Past column 80 the screen wraps; the count goes on.
    {"\t\t\t\t\t\t\t\t\t\tx", "\n>x", 1, 1, 81, 0},
    {"\x1b[31;m!", "!", 0, 1, 1, 0},  // a trailing empty parameter is 0 too,
};

TEST(Screen, CasesGiveTheirPictureCursorAndWidth) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Screen s;
    screen_clear(s);
    screen_play(s, c.text);
    EXPECT_EQ(picture(s), c.picture);
    EXPECT_EQ(s.row, c.row);
    EXPECT_EQ(s.column, c.column);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(screen_width(c.text), c.width);
    EXPECT_EQ(s.unknown, c.unknown);
  }
}

TEST(Screen, EveryByteThatIsNoControlShowsItsGlyph) {
  const std::set<int> controls = {'\a', '\b', '\t', '\n', '\f', '\r', 0x1B, '%'};
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char text[] = {'A', static_cast<char>(b), 'B', '\0'};
    Screen s;
    screen_clear(s);
    screen_play(s, text);
    if (controls.count(b) != 0) {
      EXPECT_NE(s.cells[0][1].glyph, b);
      continue;
    }
    EXPECT_EQ(picture(s), std::string(text));
    EXPECT_EQ(s.column, 3);
    EXPECT_EQ(s.width, 3u);
  }
}

TEST(Screen, GlyphsAreCodePage437) {
  std::set<uint16_t> seen;
  for (int b = 1; b < 256; ++b) {
    const uint16_t g = screen_glyph(static_cast<uint8_t>(b));
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(g, b);
    }
    EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " shares its glyph";
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "byte " << b << " shows a control";
    std::array<char, 3> utf8;
    const uint8_t n = screen_glyph_utf8(static_cast<uint8_t>(b), utf8);
    const auto u = [&utf8](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(utf8[i])); };
    const uint32_t decoded = n == 1   ? u(0)
                             : n == 2 ? ((u(0) & 0x1F) << 6) | (u(1) & 0x3F)
                                      : ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    EXPECT_EQ(decoded, g) << "byte " << b;
    EXPECT_EQ(n, g < 0x80 ? 1 : g < 0x800 ? 2 : 3) << "byte " << b;
  }
  const std::pair<uint8_t, uint16_t> known[] = {
      {0x01, 0x263A}, {0x03, 0x2665}, {0x1B, 0x2190}, {0x7F, 0x2302}, {0x84, 0x00E4}, {0x9A, 0x00DC},
      {0xB0, 0x2591}, {0xC4, 0x2500}, {0xCD, 0x2550}, {0xE1, 0x00DF}, {0xFE, 0x25A0}};
  for (const auto& [b, g] : known) EXPECT_EQ(screen_glyph(b), g) << int{b};
}

TEST(Screen, FarCornerHoldsTheCursorAndWraps) {
  Screen s;
  screen_clear(s);
  screen_play(s, "ab\x1b[99;99Hx");
  EXPECT_EQ(s.scrolled, 1u);  // the wrap past the last cell of the last row scrolls
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.column, 0);
  EXPECT_EQ(s.cells[23][79].glyph, 'x');
  EXPECT_EQ(s.width, 99u);
}

TEST(Screen, ScrollsAtTheBottom) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += std::to_string(i) + (i < 30 ? "\r\n" : "");
  Screen s;
  screen_clear(s);
  screen_play(s, ("\x1b[s" + text + "\x1b[u!").c_str());
  std::string expected;
  for (int i = 6; i <= 30; ++i) expected += (i > 6 ? "\n" : "") + std::to_string(i);
  expected[0] = '!';  // the saved place went up with the rows, and off the top: row 1
  EXPECT_EQ(picture(s), expected);
  EXPECT_EQ(s.scrolled, 5u);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 1);
}

TEST(Screen, WrapsPastColumn80) {
  Screen s;
  screen_clear(s);
  screen_play(s, std::string(85, 'x').c_str());
  EXPECT_EQ(picture(s), std::string(80, 'x') + "\n>xxxxx");
  EXPECT_EQ(s.width, 85u);
  EXPECT_FALSE(screen_fits(s.width));
  EXPECT_TRUE(screen_fits(screen_width(std::string(80, 'x').c_str())));
}

struct Rendition {
  const char* sequence;
  uint8_t foreground, background, style;
};

TEST(Screen, SelectGraphicRendition) {
  const Rendition kRenditions[] = {
      {"\x1b[1m", 7, 0, kStyleBold},
      {"\x1b[31;44m", 1, 4, 0},
      {"\x1b[30m\x1b[47m", 0, 7, 0},
      {"\x1b[4;5;7;8m", 7, 0, kStyleUnderline | kStyleBlink | kStyleReverse | kStyleConceal},
      {"\x1b[1;31m\x1b[39m", 7, 0, kStyleBold},
      {"\x1b[41m\x1b[49m", 7, 0, 0},
      {"\x1b[1;31;42m\x1b[0m", 7, 0, 0},
      {"\x1b[1;31;42m\x1b[m", 7, 0, 0},
      {"\x1b[31;38m", 7, 0, 0},
      {"\x1b[31;m", 7, 0, 0},             // one unknown parameter: none of them acts
      {"\x1b[31;;1m", 7, 0, kStyleBold},  // an empty parameter is 0: the colour goes, then bold
  };
  for (const Rendition& r : kRenditions) {
    SCOPED_TRACE(r.sequence);
    Screen s;
    screen_clear(s);
    screen_play(s, (std::string(r.sequence) + "X").c_str());
    const ScreenCell& cell = s.cells[0][0];
    EXPECT_EQ(cell.glyph, 'X');
    EXPECT_EQ(cell.foreground, r.foreground);
    EXPECT_EQ(cell.background, r.background);
    EXPECT_EQ(cell.style, r.style);
  }
}

TEST(Screen, FindingsKeepTheirPlace) {
  Screen s;
  screen_clear(s);
  std::string text = "ab\x1b[5ncd\x1b";
  for (int i = 0; i < 10; ++i) text += "\x1b[?1h";
  screen_play(s, text.c_str());
  EXPECT_EQ(s.unknown, 12);
  EXPECT_EQ(s.findings[0].at, 2);
  EXPECT_EQ(s.findings[0].length, 4);
  EXPECT_EQ(s.findings[1].at, 8);
  EXPECT_EQ(s.findings[1].length, 1);
  EXPECT_EQ(s.findings[7].at, 9 + 5 * 5);
  EXPECT_EQ(s.findings[7].length, 5);
}

TEST(Screen, FieldCellsAreMarked) {
  Screen s;
  screen_clear(s);
  screen_play(s, "\x1b[31m%3d!");
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(s.cells[0][c].style, kStyleField);
    EXPECT_EQ(s.cells[0][c].foreground, 1);
  }
  EXPECT_EQ(s.cells[0][3].style, 0);
}

}  // namespace
